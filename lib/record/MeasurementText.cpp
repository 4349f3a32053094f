// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeasurementText.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// Past this a double's digits are noise.
constexpr int kMostDecimals = 15;

// Exact, case-sensitive match on the unit. Anything else, including the empty unit of a control
// byte, starts with no decimals; measurementValueText may still add some.
int decimalsOf(const QString& unit) {
  if (unit == QLatin1String("Hz")) {
    return 3;
  }
  if (unit == QLatin1String("Hz/mV")) {
    return 5;
  }
  return 0;
}

// Whether the text shows the value on the limit, or past it, when the value
// itself is on the limit's other side.
bool readsAcross(double value, const QString& text, const std::optional<double>& limit) {
  // A value exactly on its limit has to be let through here: its text would read as on the limit
  // at any precision, and the loop in measurementValueText would run on to kMostDecimals.
  if (!limit || value == *limit) {
    return false;
  }
  // The text is read back, so that the comparison is made on the number a reader sees and not on
  // the stored one.
  const double shown = text.toDouble();
  return value < *limit ? shown >= *limit : shown <= *limit;
}

}  // namespace

QString measurementValueText(const MeasurementRecord& measurement) {
  if (!measurement.value) {
    return QStringLiteral("none");
  }
  const double value = *measurement.value;
  int decimals = decimalsOf(measurement.unit);
  QString text = QString::number(value, 'f', decimals);
  // 2050.0004 Hz with a high limit of 2050 starts as "2050.000", which reads on the limit; the
  // fourth decimal gives "2050.0004" and ends the loop. A value closer to its limit than 15
  // decimals can show ends it too, by the cap.
  while (decimals < kMostDecimals && (readsAcross(value, text, measurement.low) ||
                                      readsAcross(value, text, measurement.high))) {
    text = QString::number(value, 'f', ++decimals);
  }
  return text;
}

// Twelve significant digits hide the binary tail of a decimal such as 0.1. From 1e12 up the text
// turns to exponent form.
QString limitText(double value) { return QString::number(value, 'g', 12); }

QString limitsText(const std::optional<double>& low, const std::optional<double>& high,
                   const std::vector<int>& expected) {
  // A list of accepted values wins: low and high are not looked at when there is one.
  if (!expected.empty()) {
    QStringList values;
    for (const int value : expected) {
      values << QString::number(value);
    }
    return QStringLiteral("one of ") + values.join(QStringLiteral(", "));
  }
  if (low && high) {
    return *low == *high ? limitText(*low)
                         : QStringLiteral("%1 to %2").arg(limitText(*low), limitText(*high));
  }
  if (low) {
    return QStringLiteral("at least ") + limitText(*low);
  }
  if (high) {
    return QStringLiteral("at most ") + limitText(*high);
  }
  return QStringLiteral("no limits");
}

QString uncertaintyText(double uncertainty) {
  // log10 gives no finite number for zero, and casting such a result to int is undefined, so these
  // values are printed plainly.
  if (uncertainty <= 0 || !std::isfinite(uncertainty)) {
    return QString::number(uncertainty);
  }
  // The floor of log10 is the place of the first digit: 0.034 gives -2, so 3 decimals and "0.034".
  // For 345 it is 2, the sum is -1, and max keeps it at 0 decimals: "345", with all its digits.
  const int decimals = std::max(0, 1 - static_cast<int>(std::floor(std::log10(uncertainty))));
  return QString::number(uncertainty, 'f', decimals);
}

QString measurementVerdictText(const MeasurementRecord& measurement) {
  const QString name = measurementOutcomeName(measurement.outcome);
  return measurement.marginal ? name + QStringLiteral(" (MARGINAL)") : name;
}

QString decisionRuleText(const QString& rule) {
  if (rule == QLatin1String("guarded")) {
    return QStringLiteral(
        "guarded (a value passes only at least its uncertainty inside each limit)");
  }
  if (rule == QLatin1String("simple")) {
    return QStringLiteral("simple (the value against its limits)");
  }
  // A rule this code does not know is shown by its bare name.
  return rule.isEmpty() ? QStringLiteral("not recorded") : rule;
}

QString marginalText(const TestRecord& record) {
  const auto count = std::count_if(record.measurements.begin(), record.measurements.end(),
                                   [](const MeasurementRecord& m) { return m.marginal; });
  if (count == 0) {
    return {};
  }
  return QStringLiteral("%1 measurement%2 marginal")
      .arg(count)
      .arg(count == 1 ? QString() : QStringLiteral("s"));
}
