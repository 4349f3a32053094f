// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "LotSummaryOutput.h"

#include <QJsonArray>

namespace {

// A missing number becomes null rather than being left out, so the object's keys do not depend on
// the data.
QJsonValue optionalNumber(const std::optional<double>& value) {
  return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonObject spreadJson(const MeasurementSpread& m) {
  // Without values, the mean, minimum and maximum still hold their initial 0, which would read as
  // measured; they are written as null instead.
  const bool values = m.count > 0;
  // The counts are cast because int64_t and qint64 can be different types of the same width, and
  // QJsonValue's constructors would then be ambiguous.
  return {
      {"name", m.name},
      {"unit", m.unit},
      {"n", static_cast<qint64>(m.count)},
      {"without_value", static_cast<qint64>(m.withoutValue)},
      {"mean", values ? QJsonValue(m.mean) : QJsonValue()},
      {"standard_deviation", optionalNumber(m.standardDeviation)},
      {"minimum", values ? QJsonValue(m.minimum) : QJsonValue()},
      {"maximum", values ? QJsonValue(m.maximum) : QJsonValue()},
      {"low", optionalNumber(m.low)},
      {"high", optionalNumber(m.high)},
      {"cpk", optionalNumber(m.cpk)},
  };
}

// Takes a fraction and shows it with one decimal: 0.9473 becomes "94.7 %". No value, as for a lot
// without units, gives a dash.
QString percentText(const std::optional<double>& share) {
  constexpr double kPercent = 100;
  return share ? QStringLiteral("%1 %").arg(*share * kPercent, 0, 'f', 1) : QStringLiteral("-");
}

// Keeps at most six significant digits, so 3.3012345 shows as 3.30123; very large or very small
// numbers turn to exponent form.
QString numberText(const std::optional<double>& value) {
  return value ? QString::number(*value, 'g', 6) : QStringLiteral("-");
}

QString cpkText(const MeasurementSpread& m) {
  // Asked first, so that the two reasons for a missing Cpk stay apart: too few values here, and
  // below a dash for enough values without spread.
  if (m.count < kCpkMinimumUnits) {
    return QStringLiteral("too few units");
  }
  return m.cpk ? QString::number(*m.cpk, 'f', 2) : QStringLiteral("-");
}

QString spreadText(const MeasurementSpread& m) {
  // Follows the same rule as spreadJson: the initial zeros of a measurement without values show as
  // dashes. The deviation and the limits are optional themselves and need no such check.
  const auto ifValues = [&](double value) {
    return m.count > 0 ? numberText(value) : QStringLiteral("-");
  };
  // The first arg call fills %1 to %9 together and the second the two left, the high limit and the
  // Cpk. The arguments have to stay in the order of the numbers.
  return QStringLiteral(
             "  %1 [%2]: n %3, no value %4, mean %5, sd %6, min %7, max %8, "
             "limits %9..%10, Cpk %11\n")
      .arg(m.name, m.unit, QString::number(m.count), QString::number(m.withoutValue),
           ifValues(m.mean), numberText(m.standardDeviation), ifValues(m.minimum),
           ifValues(m.maximum), numberText(m.low))
      .arg(numberText(m.high), cpkText(m));
}

QJsonObject lotSummaryJson(const LotSummary& lot) {
  // The arrays keep the order of the summary's lists, so the most frequent failure comes first. An
  // empty list gives an empty array, not a missing key.
  QJsonArray retests;
  for (const Retest& retest : lot.retests) {
    retests.append(
        QJsonObject{{"serial", retest.serial}, {"verdict", verdictName(retest.verdict)}});
  }
  QJsonArray failures;
  for (const FailureCount& failure : lot.firstFailures) {
    failures.append(QJsonObject{{"measurement", failure.measurement},
                                {"attempts", static_cast<qint64>(failure.runs)}});
  }
  QJsonArray spreads;
  for (const MeasurementSpread& m : lot.spreads) {
    spreads.append(spreadJson(m));
  }
  // The yields go out as fractions from 0 to 1, unlike the percentages of the text, and as null
  // without units. The minimum for a Cpk goes along, so that a reader of the JSON can tell why a
  // Cpk is null.
  return {
      {"units", static_cast<qint64>(lot.units)},
      {"first_pass_units", static_cast<qint64>(lot.firstPassUnits)},
      {"final_pass_units", static_cast<qint64>(lot.finalPassUnits)},
      {"first_pass_yield", optionalNumber(lot.firstPassYield())},
      {"final_yield", optionalNumber(lot.finalYield())},
      {"no_verdict_serials", QJsonArray::fromStringList(lot.noVerdictSerials)},
      {"attempts", static_cast<qint64>(lot.attempts)},
      {"error_runs", static_cast<qint64>(lot.errorRuns)},
      {"aborted_runs", static_cast<qint64>(lot.abortedRuns)},
      {"incomplete_runs", static_cast<qint64>(lot.incompleteRuns)},
      {"retests", retests},
      {"cycles", static_cast<qint64>(lot.cycles)},
      {"mean_cycle_seconds", optionalNumber(lot.meanCycleSeconds)},
      {"first_failures", failures},
      {"measurements", spreads},
      {"cpk_minimum_units", static_cast<qint64>(kCpkMinimumUnits)},
  };
}

QString lotSummaryText(const LotSummary& lot) {
  // %1 stands in the text three times and is filled from one argument. %7 is either empty or a
  // space followed by the serials, so two units without a verdict read "2 A1 A2" and none reads
  // just "0".
  QString text =
      QStringLiteral(
          "units tested: %1\nfirst-pass yield: %2 (%3 of %1)\nfinal yield: %4 (%5 of "
          "%1)\nunits without a verdict: %6%7\nattempts: %8\n")
          .arg(QString::number(lot.units), percentText(lot.firstPassYield()),
               QString::number(lot.firstPassUnits), percentText(lot.finalYield()),
               QString::number(lot.finalPassUnits), QString::number(lot.noVerdictSerials.size()),
               lot.noVerdictSerials.isEmpty()
                   ? QString()
                   : QLatin1Char(' ') + lot.noVerdictSerials.join(QLatin1Char(' ')),
               QString::number(lot.attempts));
  // Each chained arg fills the lowest number still open, so the calls must follow the order ERROR,
  // ABORTED, incomplete.
  text += QStringLiteral("runs without a verdict: ERROR %1, ABORTED %2, incomplete %3\n")
              .arg(lot.errorRuns)
              .arg(lot.abortedRuns)
              .arg(lot.incompleteRuns);
  text += QStringLiteral("retests of units tested before: %1\n").arg(lot.retests.size());
  for (const Retest& retest : lot.retests) {
    text += QStringLiteral("  %1 %2\n").arg(retest.serial, verdictName(retest.verdict));
  }
  text += QStringLiteral("mean cycle time: %1 (%2)\n").arg(cycleTimeText(lot), cyclesText(lot));
  text += QStringLiteral("first failing measurements:\n");
  // The figure after each name counts attempts, not units. The heading above is written even when
  // no line follows it.
  for (const FailureCount& failure : lot.firstFailures) {
    text += QStringLiteral("  %1 %2\n").arg(failure.measurement).arg(failure.runs);
  }
  text += QStringLiteral("measurements (each unit's first PASS or FAIL run; Cpk from %1 units):\n")
              .arg(kCpkMinimumUnits);
  for (const MeasurementSpread& m : lot.spreads) {
    text += spreadText(m);
  }
  return text;
}

}  // namespace

QString cycleTimeText(const LotSummary& lot) {
  // Without a counted cycle there is no mean, and a dash takes the place of the seconds.
  return lot.meanCycleSeconds ? QStringLiteral("%1 s").arg(*lot.meanCycleSeconds, 0, 'f', 1)
                              : QStringLiteral("-");
}

QString cyclesText(const LotSummary& lot) {
  // The limit is worked out from the constant so that the text follows it: 600000 / 60000 gives 10
  // min. The division is of whole numbers, so a part of a minute would be dropped.
  constexpr int64_t kMsPerMinute = int64_t{60} * 1000;
  return QStringLiteral("%1 cycles, start to next start, pauses over %2 min left out")
      .arg(lot.cycles)
      .arg(kCycleBreakMs / kMsPerMinute);
}

QJsonObject revisionJson(const RevisionSummary& revision) {
  // Starts from the lot's own object and adds the plan beside its figures; lotSummaryJson has no
  // "plan" key that this could replace.
  QJsonObject json = lotSummaryJson(revision.lot);
  json.insert(QStringLiteral("plan"), QJsonObject{{"name", revision.plan.name},
                                                  {"version", revision.plan.version},
                                                  {"sha256", revision.plan.sha256}});
  return json;
}

QString revisionText(const RevisionSummary& revision) {
  // Name, version and SHA-256 are the fields by which summarizeByRevision tells revisions apart,
  // so two revisions of the same name can be told apart by this first line.
  return QStringLiteral("plan %1, version %2, SHA-256 %3\n")
             .arg(revision.plan.name, revision.plan.version, revision.plan.sha256) +
         lotSummaryText(revision.lot);
}
