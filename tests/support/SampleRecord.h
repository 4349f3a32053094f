// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A test record shaped like the production plan's: reset, control byte,
// mode, three DAC settings with a measurement each, and a sweep of nine
// points with its fit; the measurements' and points' readings, one that
// timed out among them. The same arguments always give the same record, so
// that a test can compare what the store gives back with what went in.
#pragma once

#include <QString>
#include <QUuid>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "TestRecord.h"

namespace sample {

// Sizes the two tables of kinds and names in record(), so adding a step means raising this and
// filling in both.
inline constexpr int kStepCount = 8;
// One control byte, two frequencies and four values derived from the sweep: 1 + 2 + 4. record()
// adds them one by one, so a change there must be matched here.
inline constexpr int kMeasurementCount = 7;
// Nine points 500 mV apart span -2000 mV to +2000 mV.
inline constexpr int kSweepPoints = 9;

inline const QString kPlanText =
    QStringLiteral("name = \"DULO-517 final test\"\nversion = \"1\"\npart_number = \"DULO-517\"\n");

inline PlanIdentity plan() {
  return {QStringLiteral("DULO-517 final test"),
          QStringLiteral("1"),
          QStringLiteral("DULO-517"),
          QStringLiteral("5e2b8d7e0f3c4a1b9d6e2f7a8c0b1d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c"),
          false,
          QStringLiteral("simple")};
}

inline QString newRunId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// `count` readings of 55 ms about `hertz`, as the module counts them.
inline std::vector<ReadingRecord> readings(double hertz, int count) {
  std::vector<ReadingRecord> taken;
  for (int at = 0; at < count; ++at) {
    // The fraction is cut off and odd readings get one period more: 2475 Hz gives 136.125, so 136,
    // 137, 136 and so on. The clamp at zero matters when a large negative shift makes hertz
    // negative, since converting a negative double to an unsigned type is undefined.
    const auto periods = static_cast<uint16_t>(std::max(0.0, hertz * 0.055) + at % 2);
    // The reading's frequency is worked out from the whole periods, so it differs a little from
    // hertz: 136 periods give about 2472.7 Hz.
    taken.push_back({5500, periods, 55, periods / 0.055, QString()});
  }
  return taken;
}

inline MeasurementRecord frequency(const QString& name, int step, uint16_t code, double hertz,
                                   double low, double high) {
  MeasurementRecord m;
  m.name = name;
  m.stepIndex = step;
  m.dacCode = code;
  m.modeByte = 10;
  m.value = hertz;
  m.unit = QStringLiteral("Hz");
  m.low = low;
  m.high = high;
  m.readings = 5;
  m.standardDeviation = 0.25;
  // Both limits belong to the passing range, which the monotonic value needs: 1.0 between 1.0 and
  // 1.0 passes.
  m.outcome = hertz >= low && hertz <= high ? Outcome::Pass : Outcome::Fail;
  m.rawReadings = readings(hertz, m.readings);
  return m;
}

// `shift` moves every frequency, so that a test can make a failing unit.
inline TestRecord record(const QString& serial, const QString& runId, int64_t startedMs,
                         double shift = 0) {
  TestRecord r;
  r.runId = runId;
  r.serial = serial;
  r.plan = plan();
  r.planText = kPlanText;
  r.station = QStringLiteral("bench-1");
  r.operatorName = QStringLiteral("Ada");
  r.login = QStringLiteral("ada");
  r.programVersion = QStringLiteral("1.0");
  r.simulated = true;
  r.simulatedUnit = QStringLiteral("--unit ") + serial;
  r.startedMs = startedMs;
  const char* const kinds[kStepCount] = {"reset",   "control_byte", "mode",    "dac",
                                         "measure", "dac",          "measure", "sweep"};
  const char* const names[kStepCount] = {"", "control_at_rest", "",        "", "f_500mV",
                                         "", "f_0mV",           "transfer"};
  for (int index = 0; index < kStepCount; ++index) {
    // Steps start 100 ms apart and begin as passed; the loop at the end turns those with a failed
    // measurement to Fail.
    r.steps.push_back({index, QString::fromLatin1(kinds[index]), QString::fromLatin1(names[index]),
                       Outcome::Pass, startedMs + int64_t{100} * index, 90});
  }
  MeasurementRecord control;
  control.name = QStringLiteral("control_at_rest");
  control.stepIndex = 1;
  control.dacCode = 2048;
  control.value = 40;
  control.expected = {40};
  control.readings = 1;
  r.measurements.push_back(control);
  r.measurements.push_back(
      frequency(QStringLiteral("f_500mV"), 4, 2548, 2475.0 + shift, 2400.0, 2600.0));
  r.measurements.push_back(
      frequency(QStringLiteral("f_0mV"), 6, 2048, 2000.5 + shift, 1900.0, 2100.0));
  // back() is still f_0mV here, so this must stay right after its push_back. The reading has no
  // frequency but a reason, and it makes six raw readings while the count stays at five.
  r.measurements.back().rawReadings.push_back(
      {65535, 1, 55, std::nullopt, QStringLiteral("timed out")});
  SweepRecord sweep;
  sweep.name = QStringLiteral("transfer");
  sweep.stepIndex = 7;
  for (int point = 0; point < kSweepPoints; ++point) {
    const double millivolts = -2000.0 + 500.0 * point;
    // Points lie alternately 0.5 Hz above and below the line, which is the max_residual given
    // below. With no shift, the first is 2000 - 1900 + 0.5 = 100.5 Hz.
    const double hertz = 2000.0 + shift + 0.95 * millivolts + (point % 2 == 0 ? 0.5 : -0.5);
    sweep.points.push_back(
        {static_cast<uint16_t>(2048 + millivolts), millivolts, hertz, readings(hertz, 3)});
  }
  sweep.gainHertzPerMillivolt = 0.95;
  sweep.offsetHertz = 2000.0 + shift;
  r.sweeps.push_back(sweep);
  const struct {
    const char* suffix;
    const char* unit;
    double value, low, high;
  } derived[] = {{".gain", "Hz/mV", 0.95, 0.9, 1.1},
                 {".offset", "Hz", 2000.0 + shift, 1900.0, 2100.0},
                 {".max_residual", "Hz", 0.5, 0.0, 5.0},
                 {".monotonic", "", 1.0, 1.0, 1.0}};
  for (const auto& d : derived) {
    // frequency() judges the value against its limits; what it fills in for a direct measurement
    // is then replaced, as these values come from the sweep's 27 readings and have no raw readings
    // of their own.
    MeasurementRecord m = frequency(QStringLiteral("transfer") + QLatin1String(d.suffix), 7, 4048,
                                    d.value, d.low, d.high);
    m.unit = QLatin1String(d.unit);
    m.readings = 3 * kSweepPoints;
    m.standardDeviation.reset();
    m.rawReadings.clear();
    r.measurements.push_back(m);
  }
  bool failed = false;
  for (const MeasurementRecord& m : r.measurements) {
    failed = failed || m.outcome == Outcome::Fail;
    if (m.outcome == Outcome::Fail) {
      // stepIndex serves as the position in steps, which holds because steps were added in index
      // order. A shift of 110 fails f_0mV (2110.5) and the offset (2110), so steps 6 and 7, while
      // f_500mV still passes at 2585.
      r.steps[static_cast<size_t>(m.stepIndex)].outcome = Outcome::Fail;
    }
  }
  r.endedMs = startedMs + int64_t{100} * kStepCount;
  r.outcome = failed ? Outcome::Fail : Outcome::Pass;
  return r;
}

}  // namespace sample
