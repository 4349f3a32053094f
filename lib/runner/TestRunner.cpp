// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestRunner.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "Judgement.h"
#include "LineFit.h"
#include "RegisterMap.h"
#include "Uncertainty.h"

namespace {

// A control byte of 255 is a bus with nothing on it at the address.
constexpr uint8_t kNothingAnswers = 255;
// A stop asked for during a settle wait is seen within this.
constexpr int64_t kWaitSlice = 20;
// Why a measurement failed without its readings: a point whose first reading
// gave no frequency takes no more, since a dead converter would cost each of
// them the poll's whole bound.
const QString kNoSignal = QStringLiteral("no signal");

// The station shows it capitalised, as the technician at the fixture reads it.
QString nothingAnswers(uint8_t address) {
  return QStringLiteral("no module answers at address %1: is it in the fixture?").arg(address);
}

// None for no values, rather than a division by zero: callers pass the absence on as a measurement
// without a value.
std::optional<double> mean(const std::vector<double>& values) {
  if (values.empty()) {
    return std::nullopt;
  }
  double sum = 0;
  for (const double value : values) {
    sum += value;
  }
  return sum / static_cast<double>(values.size());
}

// The sample standard deviation; none below two values.
std::optional<double> standardDeviation(const std::vector<double>& values) {
  if (values.size() < 2) {
    return std::nullopt;
  }
  const double average = *mean(values);
  double squares = 0;
  for (const double value : values) {
    squares += (value - average) * (value - average);
  }
  // Divided by n - 1. For 10, 12 and 14 the mean is 12, the squares sum to 4 + 0 + 4 = 8, and the
  // result is sqrt(8 / 2) = 2.
  return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

// Copies one step's planned measurements and keeps their order in the plan; empty when the step
// has none.
std::vector<PlanMeasurement> measurementsOfStep(const std::vector<PlanMeasurement>& all,
                                                int index) {
  std::vector<PlanMeasurement> step;
  std::copy_if(all.begin(), all.end(), std::back_inserter(step),
               [index](const PlanMeasurement& m) { return m.stepIndex == index; });
  return step;
}

// A timed-out or over-range reading has no frequency, whatever counts it
// read.
ReadingRecord readingRecord(const Measurement& measurement, int64_t gateMilliseconds) {
  // The counts are kept even for a faulty reading. From here on either hertz is set or fault says
  // why not, never both; takeReadings() relies on hertz alone to tell them apart.
  ReadingRecord reading{measurement.referenceCount, measurement.converterCount, gateMilliseconds,
                        std::nullopt, QString()};
  if (measurement.timedOut) {
    reading.fault = QStringLiteral("timed out");
  } else if (measurement.overRange) {
    reading.fault = QStringLiteral("over range");
  } else if (!measurement.timing) {
    reading.fault = QStringLiteral("no count");
  } else {
    reading.hertz = measurement.timing->frequencyHertz;
  }
  return reading;
}

// Each point must be strictly higher than the one before, in the order the plan lists the codes:
// 100, 250, 250 Hz is refused, and so is a point without a frequency. An empty list gives true, so
// the caller must rule that out itself.
bool everyPointAbove(const std::vector<SweepPoint>& points) {
  for (size_t i = 0; i < points.size(); ++i) {
    if (!points[i].hertz || (i > 0 && *points[i].hertz <= *points[i - 1].hertz)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The frequencies of the readings that gave one, and why some did not
// (empty when every reading gave one); and each reading as taken.
struct TestRunner::Readings {
  std::vector<double> hertz;
  QString without;
  std::vector<ReadingRecord> taken;
};

RunnerClock hostRunnerClock() {
  // The steady clock measures durations and the UTC one only dates the start, so an adjustment of
  // the host's time during a run does not distort its step times.
  return {steadyMilliseconds, [] { return QDateTime::currentMSecsSinceEpoch(); },
          [](int64_t milliseconds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
          }};
}

int plannedReadings(const TestPlan& plan) {
  int readings = 0;
  for (const PlanStep& step : plan.steps) {
    if (step.kind == StepKind::Measure) {
      readings += step.readings;
    } else if (step.kind == StepKind::Sweep) {
      // A sweep takes its readings anew at each code: 3 readings at 5 codes add 15.
      // countReadings() must add up to this same total for progress to reach the end.
      readings += step.readings * static_cast<int>(step.codes.size());
    }
  }
  return readings;
}

TestRunner::TestRunner(Dulo517Module& module, RunnerClock clock, const std::atomic<bool>& stop,
                       RunProgress progress)
    : m_module(module), m_clock(std::move(clock)), m_stop(stop), m_progress(std::move(progress)) {}

// With a start of 1,000,000 ms UTC taken when the steady clock stood at 500, a steady 2,500 gives
// 1,002,000.
int64_t TestRunner::utcNow() const { return m_utcStart + (m_clock.steady() - m_steadyStart); }

void TestRunner::run(const TestPlan& plan, TestRecord& record) {
  // A start the caller has stored already stays the run's start.
  m_utcStart = record.startedMs != 0 ? record.startedMs : m_clock.utc();
  m_steadyStart = m_clock.steady();
  // The whole plan's measurements are laid out once; each step later picks its own by step index.
  m_measurements = planMeasurements(plan);
  m_stopAtFirstFailure = plan.stop == StopPolicy::FirstFail;
  m_decisionRule = plan.decisionRule;
  m_referenceAccuracyPpm = record.referenceAccuracyPpm;
  m_readingsTaken = 0;
  m_readingsPlanned = plannedReadings(plan);
  // Everything a former run left in the members is set anew, so one runner can run again. The DAC
  // code and mode byte here are just what measurements are recorded under until the first write;
  // nothing is sent to the module.
  m_reason.clear();
  m_dacCode = dulo517::kDacZeroVolt;
  m_modeByte = 0;
  record.startedMs = m_utcStart;
  StepEnd end = StepEnd::Done;
  // An empty fixture is found before any step, so such a run ends as ERROR with no step records.
  if (!moduleAnswers()) {
    end = StepEnd::BenchFailed;
  }
  const int steps = static_cast<int>(plan.steps.size());
  for (int index = 0; end == StepEnd::Done && index < steps; ++index) {
    if (m_stop) {
      end = StepEnd::Stopped;
      break;
    }
    end = runStep(plan, index, record);
    // runStep() has added its record by now, so back() is this step. A failure leaves end at Done:
    // the run is then judged FAIL below, not ABORTED. Record-only measurements have no outcome and
    // so cannot stop the run.
    if (end == StepEnd::Done && m_stopAtFirstFailure &&
        record.steps.back().outcome == Outcome::Fail) {
      putOutputsAtRest();
      // A failure in the last step leaves nothing out, so no reason is given.
      if (index + 1 < steps) {
        m_reason = firstFailureReason(record, steps - index - 1);
      }
      break;
    }
  }
  if (end == StepEnd::Stopped) {
    putOutputsAtRest();
    m_reason = QStringLiteral("stopped by the operator");
  }
  record.endedMs = utcNow();
  record.reason = m_reason;
  const bool anyFailed =
      std::any_of(record.measurements.begin(), record.measurements.end(),
                  [](const MeasurementRecord& m) { return m.outcome == Outcome::Fail; });
  // How the run ended outranks what it measured: one stopped by the operator after a failed
  // measurement is ABORTED, not FAIL. The failed measurement itself stays in the record.
  switch (end) {
    case StepEnd::BenchFailed:
      record.outcome = Outcome::Error;
      break;
    case StepEnd::Stopped:
      record.outcome = Outcome::Aborted;
      break;
    case StepEnd::Done:
      record.outcome = anyFailed ? Outcome::Fail : Outcome::Pass;
      break;
  }
}

TestRunner::StepEnd TestRunner::runStep(const TestPlan& plan, int index, TestRecord& record) {
  const PlanStep& step = plan.steps[static_cast<size_t>(index)];
  if (m_progress.stepStarted) {
    m_progress.stepStarted(index, step);
  }
  const int64_t started = m_clock.steady();
  // Marks where this step's own measurements begin, so that an earlier step's failure is not
  // charged to it. A count is kept rather than an iterator, which adding measurements could
  // invalidate.
  const size_t measurementsBefore = record.measurements.size();
  StepEnd end = StepEnd::Done;
  switch (step.kind) {
    case StepKind::Reset:
      writeMode(0);
      writeDac(dulo517::kDacZeroVolt);
      break;
    case StepKind::ControlByte:
      end = controlByteStep(index, record);
      break;
    case StepKind::Mode:
      writeMode(step.modeByte);
      break;
    case StepKind::Dac:
      writeDac(step.dacCode);
      // The settle time runs from after the write; a stop during it ends the step as ABORTED with
      // the DAC code already written.
      end = settle(step.settleMilliseconds);
      break;
    case StepKind::Measure:
      end = measureStep(step, index, record);
      break;
    case StepKind::Sweep:
      end = sweepStep(step, index, record);
      break;
  }
  StepRecord stepRecord;
  stepRecord.index = index;
  stepRecord.kind = stepKindName(step.kind);
  stepRecord.name = step.name;
  stepRecord.startedMs = m_utcStart + (started - m_steadyStart);
  stepRecord.durationMs = m_clock.steady() - started;
  const bool failed =
      std::any_of(record.measurements.begin() + static_cast<std::ptrdiff_t>(measurementsBefore),
                  record.measurements.end(),
                  [](const MeasurementRecord& m) { return m.outcome == Outcome::Fail; });
  switch (end) {
    case StepEnd::BenchFailed:
      stepRecord.outcome = Outcome::Error;
      break;
    case StepEnd::Stopped:
      stepRecord.outcome = Outcome::Aborted;
      break;
    case StepEnd::Done:
      stepRecord.outcome = failed ? Outcome::Fail : Outcome::Pass;
      break;
  }
  // Added however the step ended, and before the callback and the return, since both the listener
  // and run() look for it in the record.
  record.steps.push_back(stepRecord);
  if (m_progress.stepFinished) {
    m_progress.stepFinished(record, index);
  }
  return end;
}

TestRunner::StepEnd TestRunner::controlByteStep(int index, TestRecord& record) {
  const uint8_t value = m_module.readControlByte();
  if (value == kNothingAnswers) {
    m_reason = nothingAnswers(m_module.baseAddress());
    return StepEnd::BenchFailed;
  }
  // The plan must give this step a measurement, as front() needs one. Without an uncertainty, the
  // byte is held to the bare limits even under the guarded rule.
  addMeasurement(measurementsOfStep(m_measurements, index).front(), value, std::nullopt, 1,
                 std::nullopt, std::nullopt, record);
  return StepEnd::Done;
}

TestRunner::StepEnd TestRunner::measureStep(const PlanStep& step, int index, TestRecord& record) {
  Readings readings;
  // Two different failures come back: an end other than Done leaves the step at once with no
  // measurement recorded, while a text in readings.without lets it go on and fail its measurements
  // without taking readings.
  if (const StepEnd end = setUpReadings(readings.without); end != StepEnd::Done) {
    return end;
  }
  if (!readings.without.isEmpty()) {
    countReadings(step.readings);
  } else if (const StepEnd end = takeReadings(step, readings); end != StepEnd::Done) {
    return end;
  }
  // A reading without a frequency fails the measurement, whatever the
  // others' mean: the converter did not answer every time.
  const std::optional<double> average = mean(readings.hertz);
  const std::optional<double> deviation = standardDeviation(readings.hertz);
  // Counts the readings that gave a frequency, not those asked for: with one timeout in five, the
  // mean, its uncertainty and the recorded count all rest on 4.
  const int count = static_cast<int>(readings.hertz.size());
  std::optional<double> averageUncertainty;
  std::optional<double> deviationUncertainty;
  if (average) {
    averageUncertainty = meanFrequencyUncertainty(*average, deviation, count, step.gateMilliseconds,
                                                  m_referenceAccuracyPpm);
  }
  if (deviation) {
    deviationUncertainty = standardDeviationUncertainty(*deviation, count);
  }
  for (const PlanMeasurement& planned : measurementsOfStep(m_measurements, index)) {
    const bool isMean = planned.quantity == Quantity::MeanHertz;
    addMeasurement(planned, isMean ? average : deviation,
                   isMean ? averageUncertainty : deviationUncertainty, count, deviation,
                   step.gateMilliseconds, record);
    MeasurementRecord& measurement = record.measurements.back();
    // The raw readings are attached to the mean alone, so they are not stored again with the
    // deviation.
    if (isMean) {
      measurement.rawReadings = readings.taken;
    }
    // Overrides what addMeasurement() judged. A mean inside its limits from 4 good readings of 5
    // turns from PASS to FAIL with the reason "no signal". A record-only measurement gets the
    // reason but still no outcome.
    if (!readings.without.isEmpty()) {
      measurement.reason = readings.without;
      measurement.marginal = false;
      if (measurement.outcome) {
        measurement.outcome = Outcome::Fail;
      }
    }
  }
  return StepEnd::Done;
}

TestRunner::StepEnd TestRunner::sweepStep(const PlanStep& step, int index, TestRecord& record) {
  SweepRecord sweep;
  sweep.name = step.name;
  sweep.stepIndex = index;
  std::vector<LinePoint> line;
  // Each point's own standard uncertainty, in line's order.
  std::vector<double> pointUncertainty;
  // Empty when each reading gave a frequency: the linearity and the order
  // of the points can be vouched for only then.
  QString without;
  if (const StepEnd end = setUpReadings(without); end != StepEnd::Done) {
    return end;
  }
  const bool readable = without.isEmpty();
  for (size_t at = 0; readable && at < step.codes.size(); ++at) {
    const uint16_t code = step.codes[at];
    writeDac(code);
    if (const StepEnd end = settle(step.settleMilliseconds); end != StepEnd::Done) {
      return end;
    }
    Readings readings;
    if (const StepEnd end = takeReadings(step, readings); end != StepEnd::Done) {
      return end;
    }
    // The readings are moved into the point, so readings.taken must not be used afterwards;
    // readings.hertz is still intact for the uncertainty below.
    SweepPoint point{code, static_cast<double>(dacMillivolts(code)), mean(readings.hertz),
                     std::move(readings.taken)};
    // A point without a frequency stays in the sweep's record but out of the line. Both vectors
    // grow together here, which keeps their entries matched for lineUncertainty().
    if (point.hertz) {
      line.push_back({point.millivolts, *point.hertz});
      pointUncertainty.push_back(
          ownStandardUncertainty(*point.hertz, standardDeviation(readings.hertz),
                                 static_cast<int>(readings.hertz.size()), step.gateMilliseconds));
    }
    sweep.points.push_back(point);
    if (!readings.without.isEmpty()) {
      without = readings.without;
      // With first-fail, a point without signal ends the sweep, failing it
      // whole: the run ends with it.
      if (m_stopAtFirstFailure && !step.recordOnly && !point.hertz) {
        break;
      }
    }
  }
  // Counts the codes never reached: with 10 codes of 3 readings and a break after 4 points, 6 * 3
  // = 18. It is also the full number when the control byte ruled out every reading, and nothing
  // after a complete sweep.
  countReadings(step.readings * static_cast<int>(step.codes.size() - sweep.points.size()));
  // Asks whether each code was tried, not whether each gave a frequency. If one of 10 tried codes
  // had no signal, the line is still fitted through the other 9; after an early break there is no
  // fit at all.
  const bool everyPoint = sweep.points.size() == step.codes.size();
  const bool everyReading = without.isEmpty();
  const std::optional<LineFit> fit = everyPoint ? fitLine(line) : std::nullopt;
  std::optional<LineUncertainty> fitUncertainty;
  if (fit) {
    sweep.gainHertzPerMillivolt = fit->slope;
    sweep.offsetHertz = fit->intercept;
    fitUncertainty = lineUncertainty(line, pointUncertainty, *fit, m_referenceAccuracyPpm);
  }
  for (const PlanMeasurement& planned : measurementsOfStep(m_measurements, index)) {
    std::optional<double> value;
    std::optional<double> uncertainty;
    switch (planned.quantity) {
      // Gain and offset are judged even when some reading failed, as long as there is a fit.
      // Without one they have no value and fail, unless they are record-only.
      case Quantity::GainHertzPerMillivolt:
        value = sweep.gainHertzPerMillivolt;
        uncertainty = fit ? std::optional<double>(fitUncertainty->gain) : std::nullopt;
        break;
      case Quantity::OffsetHertz:
        value = sweep.offsetHertz;
        uncertainty = fit ? std::optional<double>(fitUncertainty->offset) : std::nullopt;
        break;
      case Quantity::MaxResidualHertz:
        // The largest residual could look good merely because the bad point is missing from the
        // line, so it has a value only when each reading gave a frequency.
        if (fit && everyReading) {
          value = fit->maxResidual;
          uncertainty = fitUncertainty->maxResidual;
        }
        break;
      case Quantity::Monotonic:
        // A yes/no, so it always has a value: a missing frequency counts as 0 rather than as no
        // value, and no uncertainty goes with it.
        value = everyReading && everyPointAbove(sweep.points) ? 1 : 0;
        break;
      default:
        break;
    }
    // The count recorded is the number of points on the line, not the readings behind them.
    addMeasurement(planned, value, uncertainty, static_cast<int>(line.size()), std::nullopt,
                   step.gateMilliseconds, record);
    MeasurementRecord& measurement = record.measurements.back();
    // The missing signal explains a failure or an absent value. A gain that passed on the
    // remaining points keeps the reason judge() gave it.
    if (!everyReading && (measurement.outcome == Outcome::Fail || !measurement.value)) {
      measurement.reason = without;
    }
  }
  record.sweeps.push_back(std::move(sweep));
  return StepEnd::Done;
}

// A module's control byte is 40 to 43 (41 to 43 while a gate is open, as
// one that timed out leaves it). Any other will never read 40, which the
// poll waits for, so each reading would wait out its bound: none is taken.
TestRunner::StepEnd TestRunner::setUpReadings(QString& noModulesByte) {
  const uint8_t controlByte = m_module.readControlByte();
  if (controlByte == kNothingAnswers) {
    m_reason = nothingAnswers(m_module.baseAddress());
    return StepEnd::BenchFailed;
  }
  if (controlByte < dulo517::kControlByteLowest || controlByte > dulo517::kControlByteHighest) {
    noModulesByte = QStringLiteral("%1: the control byte reads %2, which no module gives")
                        .arg(kNoSignal)
                        .arg(controlByte);
    return StepEnd::Done;
  }
  // Reached only with a byte in the module's range, and before the first measure() of the step.
  m_module.setUpCounters();
  return StepEnd::Done;
}

TestRunner::StepEnd TestRunner::takeReadings(const PlanStep& step, Readings& readings) {
  for (int taken = 0; taken < step.readings; ++taken) {
    if (m_stop) {
      return StepEnd::Stopped;
    }
    const std::optional<Measurement> measurement = m_module.measure(step.gateMilliseconds);
    // No measurement at all is taken as a stop asked for during the reading; a reading that went
    // wrong comes back with its fault instead.
    if (!measurement) {
      return StepEnd::Stopped;
    }
    countReadings(1);
    readings.taken.push_back(readingRecord(*measurement, step.gateMilliseconds));
    if (const std::optional<double> hertz = readings.taken.back().hertz) {
      readings.hertz.push_back(*hertz);
      continue;
    }
    // A module that has gone from the bus is the bench's failure, not the
    // unit's.
    readings.without = kNoSignal;
    // Only a timeout prompts a second look at the bus. If nothing answers, moduleAnswers() has
    // already set the run's reason and the step ends as ERROR; otherwise the fault is the unit's.
    if (measurement->timedOut && !moduleAnswers()) {
      return StepEnd::BenchFailed;
    }
    // If the first of 10 readings fails, the other 9 are skipped but counted. If a later one
    // fails, the rest are still taken, and the point keeps a mean of those that worked.
    if (taken == 0) {
      countReadings(step.readings - 1);
      break;
    }
  }
  return StepEnd::Done;
}

// Readings a point will not take count as done, so that progress still
// reaches the plan's end.
void TestRunner::countReadings(int readings) {
  // Callers pass the remainder without checking it, and it is 0 for a step of one reading or a
  // complete sweep; the listener is then not called.
  if (readings <= 0) {
    return;
  }
  m_readingsTaken += readings;
  if (m_progress.readingTaken) {
    m_progress.readingTaken(m_readingsTaken, m_readingsPlanned);
  }
}

TestRunner::StepEnd TestRunner::settle(int milliseconds) {
  const int64_t start = m_clock.steady();
  // What is left is worked out from the start each time, so sleeps that overrun do not add up. A
  // wait of 50 ms sleeps 20, 20 and 10; one of 0 returns at once without looking at the stop.
  for (int64_t left = milliseconds; left > 0; left = milliseconds - (m_clock.steady() - start)) {
    if (m_stop) {
      return StepEnd::Stopped;
    }
    m_clock.sleep(std::min(left, kWaitSlice));
  }
  return StepEnd::Done;
}

// DAC writes go through here, and mode writes through writeMode(), so that m_dacCode and
// m_modeByte match what was last sent; addMeasurement() copies them into the record.
void TestRunner::writeDac(uint16_t code) {
  m_module.writeDac(code);
  m_dacCode = code;
}

void TestRunner::writeMode(uint8_t modeByte) {
  m_module.writeMode(modeByte);
  m_modeByte = modeByte;
}

// As at a run's end, rather than left at the step's DAC output.
void TestRunner::putOutputsAtRest() {
  // Measurements already recorded keep the code and mode they were made under, so this does not
  // alter them.
  writeMode(0);
  writeDac(dulo517::kDacZeroVolt);
}

// So that a reader of the record knows the later measurements were not made.
QString TestRunner::firstFailureReason(const TestRecord& record, int stepsLeft) const {
  // Call only after a step has failed: it fails through a failed measurement alone, so the search
  // finds one. A failure at index 4 of 8 steps leaves 8 - 4 - 1 = 3, giving "last 3 steps were not
  // run".
  const auto failed =
      std::find_if(record.measurements.begin(), record.measurements.end(),
                   [](const MeasurementRecord& m) { return m.outcome == Outcome::Fail; });
  return QStringLiteral("stopped at the first failure, %1: the plan's last %2 step%3 not run")
      .arg(failed->name)
      .arg(stepsLeft)
      .arg(stepsLeft == 1 ? QStringLiteral(" was") : QStringLiteral("s were"));
}

// Sets m_reason when it returns false, so the caller need only end with BenchFailed.
bool TestRunner::moduleAnswers() {
  if (m_module.readControlByte() != kNothingAnswers) {
    return true;
  }
  m_reason = nothingAnswers(m_module.baseAddress());
  return false;
}

void TestRunner::addMeasurement(const PlanMeasurement& planned, std::optional<double> value,
                                std::optional<double> uncertainty, int readings,
                                std::optional<double> deviation, std::optional<int64_t> gate,
                                TestRecord& record) const {
  MeasurementRecord measurement;
  measurement.name = planned.name;
  measurement.stepIndex = planned.stepIndex;
  // The outputs as they stand now. A sweep adds its measurements after its last point, so they
  // carry the last code written.
  measurement.dacCode = m_dacCode;
  measurement.modeByte = m_modeByte;
  measurement.value = value;
  measurement.unit = planned.unit;
  measurement.low = planned.limits.low;
  measurement.high = planned.limits.high;
  measurement.expected = planned.expected;
  measurement.readings = readings;
  measurement.standardDeviation = deviation;
  measurement.gateMilliseconds = gate;
  measurement.uncertainty = uncertainty;
  // Record-only comes first, so that even a missing value has no outcome and cannot fail the step
  // or the run.
  if (planned.recordOnly) {
    measurement.outcome = std::nullopt;
  } else if (!value) {
    measurement.outcome = Outcome::Fail;
  } else {
    // Judged only with a value present, since judge() takes a plain number.
    const Judgement judgement = judge(planned, *value, uncertainty, m_decisionRule);
    measurement.outcome = judgement.outcome;
    measurement.marginal = judgement.marginal;
    measurement.reason = judgement.reason;
  }
  // Added last in the list, where measureStep() and sweepStep() fetch it with back() to complete
  // its reason.
  record.measurements.push_back(measurement);
}
