// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The approvals that `plan approvals` lists, by plan name and version:
//
//   text: a header, then one aligned line an approval: plan, version,
//     SHA-256, approved by, login, approved (local time), and when revoked,
//     revoked by, revoked (local time) and the reason
//   json: one object a line: plan, version, sha256, approved_by, login,
//     approved, revoked (null, or an object: by, login, revoked, reason)
//
// Names are shown as a message quotes them: a store may hold them from an
// older program or another one.
#pragma once

#include <QIODevice>
#include <vector>

#include "ResultsStore.h"
#include "ResultsText.h"

void writeApprovalList(QIODevice& output, const std::vector<ApprovedPlan>& approvals,
                       ResultsFormat format);
