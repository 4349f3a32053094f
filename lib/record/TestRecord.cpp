// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestRecord.h"

#include <array>
#include <utility>

namespace {

// Both lookups below walk this one table, so a name can be read back as soon as it is written
// here. An Outcome without a row would print as empty text.
constexpr std::array<std::pair<Outcome, const char*>, 4> outcomeNames{{
    {Outcome::Pass, "PASS"},
    {Outcome::Fail, "FAIL"},
    {Outcome::Error, "ERROR"},
    {Outcome::Aborted, "ABORTED"},
}};

const QString kRecorded = QStringLiteral("RECORDED");

}  // namespace

QString outcomeName(Outcome outcome) {
  for (const auto& [value, name] : outcomeNames) {
    if (value == outcome) {
      return QString::fromLatin1(name);
    }
  }
  return {};
}

std::optional<Outcome> outcomeFromName(const QString& name) {
  for (const auto& [value, text] : outcomeNames) {
    if (name == QLatin1String(text)) {
      return value;
    }
  }
  return std::nullopt;
}

QString measurementOutcomeName(const std::optional<Outcome>& outcome) {
  return outcome ? outcomeName(*outcome) : kRecorded;
}

std::optional<Outcome> measurementOutcomeNamed(const QString& name) {
  if (name == kRecorded) {
    // This test has to come first: outcomeFromName does not know RECORDED, and value_or would turn
    // a measurement kept without judging into a FAIL.
    return std::nullopt;
  }
  return outcomeFromName(name).value_or(Outcome::Fail);
}
