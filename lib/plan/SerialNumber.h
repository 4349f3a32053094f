// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A unit's serial number as a scanner or a technician gives it: trailing
// blanks and line ends trimmed, then a name as every name from outside is
// (NameText.h: printable, 1 to 64 characters) that the plan's pattern, if it
// has one, matches whole. A mis-scan is caught here, before anything runs.
#pragma once

#include <QString>
#include <optional>

#include "NameText.h"

constexpr qsizetype kLongestSerial = kLongestName;

struct SerialCheck {
  std::optional<QString> serial;
  // Why the text was refused, when it was.
  QString error;
};

SerialCheck checkSerial(const QString& typed, const QString& pattern);
