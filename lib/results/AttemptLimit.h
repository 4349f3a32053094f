// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A plan's limit on retests (max_attempts): a serial that has failed that
// many production runs of a plan of that name is refused another before it
// starts, so that a marginal unit is not tested until it happens to pass.
// Engineering runs neither count nor are refused.
#pragma once

#include <QString>
#include <optional>

#include "ResultsStore.h"
#include "TestRecord.h"

// The one line that refuses the run, empty when it may go on: no limit, an
// engineering run (its plan's approval looked up already), or fewer failed
// runs than the limit. None when the store cannot count them: its
// lastError() says why.
std::optional<QString> attemptsRefusal(ResultsStore& store, const TestRecord& record,
                                       std::optional<int> maxAttempts);
