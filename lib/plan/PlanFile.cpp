// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlanFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>
#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>

#include "Dulo517Module.h"
#include "NameText.h"
#include "PlanNesting.h"
#include "RegisterMap.h"
#include "SerialNumber.h"

namespace {

// The first mistake found, where it is; thrown from deep in the checks and
// caught once, so that each check is a single line.
struct PlanMistake {
  // Only the line and column are copied, not a pointer to the node: the parsed document is a local
  // of parsePlan's try block and is already destroyed when the handler there turns the mistake
  // into text.
  toml::source_position where;
  QString message;
};

[[noreturn]] void fail(const toml::source_region& where, const QString& message) {
  throw PlanMistake{where.begin, message};
}

QString text(std::string_view view) {
  return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

QString inQuotes(std::string_view view) {
  return QLatin1Char('\'') + text(view) + QLatin1Char('\'');
}

constexpr int kMostReadings = 1000;
constexpr int kLongestSettle = 60000;
// One point for each of the DAC's 4096 codes. A range in mV holds no code twice, so even -2048 to
// 2047 in steps of 1 just fits; a longer sweep can only come from a 'codes' list with repeats.
constexpr int kMostSweepPoints = 4096;
constexpr int kLongestMeasurementName = 64;

const char* const kTopKeys[] = {"name",           "version",        "part_number",
                                "serial_pattern", "serial_example", "max_attempts",
                                "stop",           "decision_rule",  "step"};

// The keys each kind takes besides "kind".
std::vector<std::string_view> keysOf(StepKind kind) {
  // Must agree with what readStep reads for the kind. A key read there but missing here is refused
  // as unknown before the reader sees it; a key listed here but not read is accepted and has no
  // effect. Keys that exclude each other, such as 'mv' and 'code', are both listed, since oneOf
  // settles that later.
  switch (kind) {
    case StepKind::Reset:
      return {};
    case StepKind::ControlByte:
      return {"name", "expect"};
    case StepKind::Mode:
      return {"bits"};
    case StepKind::Dac:
      return {"mv", "code", "settle_ms"};
    case StepKind::Measure:
      return {"name",      "readings",    "gate_ms",         "low_hz",           "high_hz",
              "max_sd_hz", "record_only", "marginal_low_hz", "marginal_high_hz", "title",
              "hint"};
    case StepKind::Sweep:
      return {"name",
              "title",
              "hint",
              "mv",
              "codes",
              "readings",
              "gate_ms",
              "settle_ms",
              "gain_hz_per_mv",
              "offset_hz",
              "max_residual_hz",
              "monotonic",
              "record_only",
              "marginal_gain_hz_per_mv",
              "marginal_offset_hz"};
  }
  return {};
}

bool earlier(const toml::source_position& a, const toml::source_position& b) {
  return a.line < b.line || (a.line == b.line && a.column < b.column);
}

// The earliest key of the table that is not among known, as written.
void refuseUnknownKeys(const toml::table& table, const std::vector<std::string_view>& known,
                       const QString& what) {
  // The table is not walked in the order of the file, so the search runs through all keys and
  // keeps the unknown one with the smallest position; the message then names the one a reader of
  // the file meets first.
  const toml::key* first = nullptr;
  for (const auto& [key, value] : table) {
    const bool isKnown = std::find(known.begin(), known.end(), key.str()) != known.end();
    if (!isKnown && (first == nullptr || earlier(key.source().begin, first->source().begin))) {
      first = &key;
    }
  }
  if (first != nullptr) {
    // Both places are filled by one arg call. The key is the plan writer's own text, and with a
    // second call a place marker such as %2 inside it would be replaced too.
    fail(first->source(), QStringLiteral("unknown key %1 in %2").arg(inQuotes(first->str()), what));
  }
}

// The returned reference points into the table, so it is good only while the parsed document
// lives. A missing key has no position of its own, so the mistake is placed at the table that
// lacks it.
const toml::node& required(const toml::table& table, std::string_view key, const QString& what) {
  const toml::node* node = table.get(key);
  if (node == nullptr) {
    fail(table.source(), QStringLiteral("%1 needs %2").arg(what, inQuotes(key)));
  }
  return *node;
}

QString stringOf(const toml::node& node, std::string_view key) {
  const auto* value = node.as_string();
  if (value == nullptr) {
    fail(node.source(), QStringLiteral("%1 must be a string").arg(inQuotes(key)));
  }
  return text(value->get());
}

// Both ends of the range are allowed. A value written with a decimal point is a float in TOML and
// is refused even when whole: 5.0 is no 5 here. Callers choose a range that fits the type they
// cast to, which keeps their narrowing casts lossless.
int64_t integerOf(const toml::node& node, std::string_view key, int64_t lowest, int64_t highest) {
  const auto* value = node.as_integer();
  if (value == nullptr) {
    fail(node.source(), QStringLiteral("%1 must be a whole number").arg(inQuotes(key)));
  }
  if (value->get() < lowest || value->get() > highest) {
    fail(node.source(), QStringLiteral("%1 must be from %2 to %3")
                            .arg(inQuotes(key), QString::number(lowest), QString::number(highest)));
  }
  return value->get();
}

// Integers are taken as numbers too: 2000 and 2000.0 are one limit.
double numberOf(const toml::node& node, std::string_view key) {
  if (const auto* integer = node.as_integer()) {
    return static_cast<double>(integer->get());
  }
  const auto* floating = node.as_floating_point();
  // TOML lets a plan write inf and nan as floats. An ordering comparison with nan is false, so a
  // later test such as low > high would let it through as a limit.
  if (floating == nullptr || !std::isfinite(floating->get())) {
    fail(node.source(), QStringLiteral("%1 must be a number").arg(inQuotes(key)));
  }
  return floating->get();
}

double positiveNumberOf(const toml::node& node, std::string_view key) {
  const double value = numberOf(node, key);
  if (value < 0) {
    fail(node.source(), QStringLiteral("%1 must not be negative").arg(inQuotes(key)));
  }
  return value;
}

const toml::array& arrayOf(const toml::node& node, std::string_view key) {
  const auto* array = node.as_array();
  if (array == nullptr || array->empty()) {
    fail(node.source(), QStringLiteral("%1 must be a list of values").arg(inQuotes(key)));
  }
  return *array;
}

std::optional<double> optionalNumber(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  return node == nullptr ? std::nullopt : std::optional<double>(numberOf(*node, key));
}

// [low, high], in that order.
Bounds pairOf(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (node == nullptr) {
    // A missing key leaves both sides empty, which the later code reads as no limit. A pair that
    // is given sets both sides, so here a limit cannot exist on one side alone.
    return {};
  }
  const auto* array = node->as_array();
  if (array == nullptr || array->size() != 2) {
    fail(node->source(), QStringLiteral("%1 must be [low, high]").arg(inQuotes(key)));
  }
  const double low = numberOf(*array->get(0), key);
  const double high = numberOf(*array->get(1), key);
  if (low > high) {
    fail(node->source(),
         QStringLiteral("%1: the low limit is above the high one").arg(inQuotes(key)));
  }
  return {low, high};
}

uint16_t millivoltCode(const toml::node& node, std::string_view key) {
  // Turns millivolts into the DAC code: -2048 mV gives 0, 0 mV gives 2048 and 2047 mV gives 4095.
  // The range is checked before the offset is added, so the sum lies within the DAC's 12 bits and
  // the message speaks in mV.
  return static_cast<uint16_t>(
      integerOf(node, key, -dulo517::kDacZeroVolt, dulo517::kDacMaximum - dulo517::kDacZeroVolt) +
      dulo517::kDacZeroVolt);
}

uint16_t dacCodeOf(const toml::node& node, std::string_view key) {
  return static_cast<uint16_t>(integerOf(node, key, 0, dulo517::kDacMaximum));
}

QString nameOf(const toml::table& step, const QString& what) {
  const toml::node& node = required(step, "name", what);
  QString name = stringOf(node, "name");
  static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]+$"));
  if (name.size() > kLongestMeasurementName || !allowed.match(name).hasMatch()) {
    fail(node.source(), QStringLiteral("'name' must be 1 to %1 letters, digits, '_' or '-'")
                            .arg(kLongestMeasurementName));
  }
  return name;
}

std::vector<int> expectedOf(const toml::table& step, const QString& what) {
  std::vector<int> values;
  // Any byte value is taken at this stage; checkControlByteSense later narrows the list to the
  // values a module can give, with a message that says so.
  for (const toml::node& value : arrayOf(required(step, "expect", what), "expect")) {
    values.push_back(static_cast<int>(integerOf(value, "expect", 0, 255)));
  }
  return values;
}

uint8_t bitOf(const toml::node& node) {
  // Case does not matter: D2 and d2 are one bit. The place in the list is the bit number, so d2 is
  // found at 2 and gives 1 << 2 = 4; the order of the names must stay as it is.
  const QString name = stringOf(node, "bits").toLower();
  static const QStringList names = {QStringLiteral("d0"), QStringLiteral("d1"),
                                    QStringLiteral("d2"), QStringLiteral("d3")};
  const qsizetype bit = names.indexOf(name);
  if (bit < 0) {
    fail(node.source(), QStringLiteral("unknown bit '%1': the bits are d0, d1, d2 and d3")
                            .arg(text(node.as_string()->get())));
  }
  return static_cast<uint8_t>(1u << bit);
}

uint8_t modeOf(const toml::table& step, const QString& what) {
  const toml::node& node = required(step, "bits", what);
  if (node.is_integer()) {
    return static_cast<uint8_t>(integerOf(node, "bits", 0, 15));
  }
  if (!node.is_array()) {
    fail(node.source(), QStringLiteral("'bits' must be a number 0 to 15 or a list of bit names"));
  }
  uint8_t bits = 0;
  // Bits are joined with OR, so a name given twice changes nothing and the order is free: ["d0",
  // "d2"] gives 1 | 4 = 5. An empty list is accepted and gives 0.
  for (const toml::node& bit : *node.as_array()) {
    bits |= bitOf(bit);
  }
  return bits;
}

// Exactly one of mv and code.
const toml::node& oneOf(const toml::table& step, std::string_view first, std::string_view second,
                        const QString& what) {
  const toml::node* a = step.get(first);
  const toml::node* b = step.get(second);
  if (a != nullptr && b != nullptr) {
    fail(
        b->source(),
        QStringLiteral("%1 takes %2 or %3, not both").arg(what, inQuotes(first), inQuotes(second)));
  }
  if (a == nullptr && b == nullptr) {
    fail(step.source(),
         QStringLiteral("%1 needs %2 or %3").arg(what, inQuotes(first), inQuotes(second)));
  }
  return a != nullptr ? *a : *b;
}

// { from, to, step } in mV, "to" included and reached in whole steps.
std::vector<uint16_t> millivoltRange(const toml::node& node) {
  const auto* range = node.as_table();
  if (range == nullptr) {
    fail(node.source(), QStringLiteral("'mv' must be { from = MV, to = MV, step = MV }"));
  }
  refuseUnknownKeys(*range, {"from", "to", "step"}, QStringLiteral("'mv'"));
  const QString what = QStringLiteral("'mv'");
  const int from = millivoltCode(required(*range, "from", what), "from");
  const int to = millivoltCode(required(*range, "to", what), "to");
  const toml::node& stepNode = required(*range, "step", what);
  const auto step =
      static_cast<int>(integerOf(stepNode, "step", -dulo517::kDacMaximum, dulo517::kDacMaximum));
  // The test for zero comes first because the remainder and the quotient would otherwise divide by
  // it. From 0 to 100, a step of 30 leaves a remainder of 10 and is refused, and -25 gives -4,
  // which leads away from 'to'. With 'from' equal to 'to', a step other than zero gives a single
  // point.
  if (step == 0 || (to - from) % step != 0 || (to - from) / step < 0) {
    fail(stepNode.source(), QStringLiteral("'step' must lead from 'from' to 'to' in whole steps"));
  }
  std::vector<uint16_t> codes;
  // Has no bound of its own: it ends only because the check above has made sure that 'to' is hit
  // exactly. From 0 to 100 mV by 50 it yields 2048, 2098 and 2148.
  for (int code = from;; code += step) {
    codes.push_back(static_cast<uint16_t>(code));
    if (code == to) {
      return codes;
    }
  }
}

std::vector<uint16_t> sweepCodes(const toml::table& step, const QString& what) {
  const toml::node& node = oneOf(step, "mv", "codes", what);
  std::vector<uint16_t> codes;
  if (step.contains("mv")) {
    codes = millivoltRange(node);
  } else {
    for (const toml::node& code : arrayOf(node, "codes")) {
      codes.push_back(dacCodeOf(code, "codes"));
    }
  }
  if (codes.size() > kMostSweepPoints) {
    fail(node.source(), QStringLiteral("a sweep has at most %1 points").arg(kMostSweepPoints));
  }
  return codes;
}

int readingsOf(const toml::table& step) {
  const toml::node* node = step.get("readings");
  return node == nullptr ? 1 : static_cast<int>(integerOf(*node, "readings", 1, kMostReadings));
}

int settleOf(const toml::table& step) {
  const toml::node* node = step.get("settle_ms");
  return node == nullptr ? 0 : static_cast<int>(integerOf(*node, "settle_ms", 0, kLongestSettle));
}

int64_t gateOf(const toml::table& step) {
  const toml::node* node = step.get("gate_ms");
  return node == nullptr
             ? kDefaultGateMilliseconds
             : integerOf(*node, "gate_ms", kShortestGateMilliseconds, kLongestGateMilliseconds);
}

bool booleanOf(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (node == nullptr) {
    return false;
  }
  const auto* value = node->as_boolean();
  if (value == nullptr) {
    fail(node->source(), QStringLiteral("%1 must be true or false").arg(inQuotes(key)));
  }
  return value->get();
}

// A marginal bound lies inside the limits, on a side that has one: a value
// between that limit and it passes marked marginal.
double marginalBound(const toml::node& node, std::string_view key, const Bounds& limits,
                     const std::optional<double>& sideLimit, std::string_view limitKey) {
  const double bound = numberOf(node, key);
  if (!sideLimit) {
    fail(node.source(), QStringLiteral("%1 needs %2: a marginal bound lies inside a limit on its "
                                       "side")
                            .arg(inQuotes(key), inQuotes(limitKey)));
  }
  // Both limits are tested, whichever side the bound is for: with limits 1000 and 2000, a lower
  // bound of 1000 is refused as lying on one, and 2500 as lying beyond the other. The limit of the
  // other side may be missing and is then skipped.
  if ((limits.low && bound <= *limits.low) || (limits.high && bound >= *limits.high)) {
    fail(node.source(),
         QStringLiteral("%1 must lie inside the limits, not on or beyond one").arg(inQuotes(key)));
  }
  return bound;
}

Bounds marginalHertzOf(const toml::table& table, const Bounds& limits) {
  Bounds marginal;
  if (const toml::node* node = table.get("marginal_low_hz")) {
    marginal.low = marginalBound(*node, "marginal_low_hz", limits, limits.low, "low_hz");
  }
  if (const toml::node* node = table.get("marginal_high_hz")) {
    marginal.high = marginalBound(*node, "marginal_high_hz", limits, limits.high, "high_hz");
    if (marginal.low && *marginal.low > *marginal.high) {
      fail(node->source(), QStringLiteral("'marginal_high_hz' is below 'marginal_low_hz'"));
    }
  }
  return marginal;
}

// [low, high] inside the limit pair limitKey gives.
Bounds marginalPairOf(const toml::table& table, std::string_view key, const Bounds& limits,
                      std::string_view limitKey) {
  const Bounds marginal = pairOf(table, key);
  if (const toml::node* node = table.get(key)) {
    // pairOf has already refused anything but a list of two numbers, so the list and its elements
    // need no check here. marginalBound is called for its checks alone; the values it returns are
    // those pairOf has read. An error names the same key for both sides, but its position tells
    // which element is meant.
    const toml::array& pair = *node->as_array();
    marginalBound(*pair.get(0), key, limits, limits.low, limitKey);
    marginalBound(*pair.get(1), key, limits, limits.high, limitKey);
  }
  return marginal;
}

void readMeasure(const toml::table& table, PlanStep& step) {
  step.readings = readingsOf(table);
  step.gateMilliseconds = gateOf(table);
  step.recordOnly = booleanOf(table, "record_only");
  step.hertz = {optionalNumber(table, "low_hz"), optionalNumber(table, "high_hz")};
  if (step.hertz.low && step.hertz.high && *step.hertz.low > *step.hertz.high) {
    fail(table.get("high_hz")->source(), QStringLiteral("'high_hz' is below 'low_hz'"));
  }
  step.marginalHertz = marginalHertzOf(table, step.hertz);
  if (const toml::node* node = table.get("max_sd_hz")) {
    step.maxStandardDeviationHertz = positiveNumberOf(*node, "max_sd_hz");
  }
}

void readSweep(const toml::table& table, PlanStep& step, const QString& what) {
  step.codes = sweepCodes(table, what);
  step.readings = readingsOf(table);
  step.gateMilliseconds = gateOf(table);
  step.settleMilliseconds = settleOf(table);
  step.gainHertzPerMillivolt = pairOf(table, "gain_hz_per_mv");
  step.offsetHertz = pairOf(table, "offset_hz");
  // The limit pairs are read first, since the marginal pairs are checked against them. Without
  // 'gain_hz_per_mv' the bounds passed in are empty, and a marginal gain is then refused as
  // lacking its limit.
  step.marginalGainHertzPerMillivolt = marginalPairOf(table, "marginal_gain_hz_per_mv",
                                                      step.gainHertzPerMillivolt, "gain_hz_per_mv");
  step.marginalOffsetHertz =
      marginalPairOf(table, "marginal_offset_hz", step.offsetHertz, "offset_hz");
  if (const toml::node* node = table.get("max_residual_hz")) {
    step.maxResidualHertz = positiveNumberOf(*node, "max_residual_hz");
  }
  step.monotonic = booleanOf(table, "monotonic");
  step.recordOnly = booleanOf(table, "record_only");
}

QString identityOf(const toml::node& node, std::string_view key, qsizetype longest);

// The step's title and repair hint, for the technician: printable text of
// a title's length.
void readWords(const toml::table& table, PlanStep& step) {
  if (const toml::node* node = table.get("title")) {
    step.title = identityOf(*node, "title", kLongestTitle);
  }
  if (const toml::node* node = table.get("hint")) {
    step.hint = identityOf(*node, "hint", kLongestTitle);
  }
}

// Goes from the kind to its permitted keys and then to the reader for that kind; the number counts
// from 1 and serves messages such as "step 3 needs 'name'". Fields that the kind does not use keep
// the defaults of PlanStep.
PlanStep readStep(const toml::node& node, int number) {
  const auto* table = node.as_table();
  if (table == nullptr) {
    fail(node.source(), QStringLiteral("each step must be a [[step]] table"));
  }
  const QString what = QStringLiteral("step %1").arg(number);
  const toml::node& kindNode = required(*table, "kind", what);
  const std::optional<StepKind> kind = stepKindNamed(stringOf(kindNode, "kind"));
  if (!kind) {
    fail(kindNode.source(),
         QStringLiteral("unknown kind %1: the kinds are reset, control_byte, mode, dac, "
                        "measure and sweep")
             .arg(inQuotes(kindNode.as_string()->get())));
  }
  std::vector<std::string_view> known = keysOf(*kind);
  known.emplace_back("kind");
  // Runs before any value but the kind is read, so a misspelt key is reported as unknown and not
  // as the missing key it was meant to be. The kind has to come first, because it decides which
  // keys are known.
  refuseUnknownKeys(*table, known, QStringLiteral("a %1 step").arg(stepKindName(*kind)));

  PlanStep step;
  step.kind = *kind;
  step.line = static_cast<int>(table->source().begin.line);
  switch (*kind) {
    case StepKind::Reset:
      break;
    case StepKind::ControlByte:
      step.name = nameOf(*table, what);
      step.expected = expectedOf(*table, what);
      break;
    case StepKind::Mode:
      step.modeByte = modeOf(*table, what);
      break;
    case StepKind::Dac: {
      const toml::node& output = oneOf(*table, "mv", "code", what);
      step.dacCode =
          table->contains("mv") ? millivoltCode(output, "mv") : dacCodeOf(output, "code");
      step.settleMilliseconds = settleOf(*table);
      break;
    }
    case StepKind::Measure:
      step.name = nameOf(*table, what);
      readMeasure(*table, step);
      readWords(*table, step);
      break;
    case StepKind::Sweep:
      step.name = nameOf(*table, what);
      readSweep(*table, step, what);
      readWords(*table, step);
      break;
  }
  return step;
}

// Names are checked against every measurement name, derived ones included,
// so that "f.gain" cannot be both a sweep's gain and a measure step.
void refuseDuplicateNames(const TestPlan& plan, const toml::array& steps) {
  QSet<QString> seen;
  // Each measurement carries the index of its step. readPlan adds one plan step for each element
  // of the list, in order, so the index finds the table to point at. On a clash the later of the
  // two measurements is reported, since the earlier one is already in the set.
  for (const PlanMeasurement& measurement : planMeasurements(plan)) {
    if (seen.contains(measurement.name)) {
      const toml::table& table = *steps.get(static_cast<size_t>(measurement.stepIndex))->as_table();
      fail(table.get("name")->source(),
           QStringLiteral("the name '%1' is used twice").arg(measurement.name));
    }
    seen.insert(measurement.name);
  }
}

// The plan's name, version, part number or serial pattern, kept on every
// record of it: held to the rule of every name from outside (NameText.h).
QString identityOf(const toml::node& node, std::string_view key, qsizetype longest) {
  QString name = stringOf(node, key);
  // nameProblem returns an empty text when nothing is wrong, otherwise a message ready to show.
  // The string is returned as written, without trimming.
  if (const QString problem = nameProblem(inQuotes(key), name, longest); !problem.isEmpty()) {
    fail(node.source(), problem);
  }
  return name;
}

QString serialPatternOf(const toml::table& document) {
  const toml::node* node = document.get("serial_pattern");
  if (node == nullptr) {
    return {};
  }
  QString pattern = identityOf(*node, "serial_pattern", kLongestTitle);
  // Compiled here only to find out whether it is valid; the plan keeps the text. A bad pattern is
  // thus refused with the plan and not at the first serial number.
  const QRegularExpression expression(pattern);
  if (!expression.isValid()) {
    fail(node->source(), QStringLiteral("'serial_pattern' is no regular expression: %1")
                             .arg(expression.errorString()));
  }
  return pattern;
}

// Shown to a technician after a mis-scan instead of the pattern: so it must
// be a serial the pattern takes.
QString serialExampleOf(const toml::table& document, const QString& pattern) {
  const toml::node* node = document.get("serial_example");
  if (node == nullptr) {
    return {};
  }
  QString example = identityOf(*node, "serial_example", kLongestName);
  if (const SerialCheck check = checkSerial(example, pattern); !check.serial) {
    fail(node->source(), QStringLiteral("'serial_example': %1").arg(check.error));
  }
  return example;
}

DecisionRule decisionRuleOf(const toml::table& document) {
  const toml::node* node = document.get("decision_rule");
  if (node == nullptr) {
    return DecisionRule::Simple;
  }
  const std::optional<DecisionRule> rule = decisionRuleNamed(stringOf(*node, "decision_rule"));
  if (!rule) {
    fail(node->source(), QStringLiteral("'decision_rule' must be \"simple\" or \"guarded\""));
  }
  return *rule;
}

StopPolicy stopOf(const toml::table& document) {
  const toml::node* node = document.get("stop");
  if (node == nullptr) {
    return StopPolicy::Never;
  }
  const std::optional<StopPolicy> policy = stopPolicyNamed(stringOf(*node, "stop"));
  if (!policy) {
    fail(node->source(), QStringLiteral("'stop' must be \"first-fail\" or \"never\""));
  }
  return *policy;
}

std::optional<int> maxAttemptsOf(const toml::table& document) {
  const toml::node* node = document.get("max_attempts");
  if (node == nullptr) {
    return std::nullopt;
  }
  // Zero is refused: leaving the key out is how a plan sets no number of attempts. The upper end
  // is that of int, so the cast loses nothing.
  return static_cast<int>(integerOf(*node, "max_attempts", 1, std::numeric_limits<int>::max()));
}

TestPlan readPlan(const toml::table& document) {
  refuseUnknownKeys(document, {std::begin(kTopKeys), std::end(kTopKeys)},
                    QStringLiteral("the plan"));
  const QString what = QStringLiteral("a plan");
  TestPlan plan;
  plan.name = identityOf(required(document, "name", what), "name", kLongestTitle);
  plan.version = identityOf(required(document, "version", what), "version", kLongestName);
  if (const toml::node* node = document.get("part_number")) {
    plan.partNumber = identityOf(*node, "part_number", kLongestTitle);
  }
  plan.serialPattern = serialPatternOf(document);
  plan.serialExample = serialExampleOf(document, plan.serialPattern);
  plan.stop = stopOf(document);
  plan.decisionRule = decisionRuleOf(document);
  plan.maxAttempts = maxAttemptsOf(document);
  const toml::node& stepsNode = required(document, "step", what);
  const auto* steps = stepsNode.as_array();
  if (steps == nullptr || steps->empty()) {
    fail(stepsNode.source(), QStringLiteral("the steps must be [[step]] tables"));
  }
  for (const toml::node& step : *steps) {
    plan.steps.push_back(readStep(step, static_cast<int>(plan.steps.size()) + 1));
  }
  refuseDuplicateNames(plan, *steps);
  return plan;
}

// Sense checks, once the plan reads well: a plan that could never pass a
// unit, or would pass every one, is refused too, at the key that makes it so.

// Fewer points always lie on a straight line, whatever the unit does.
constexpr size_t kFewestSweepPoints = 3;

// The step's first limit as written in its table; none when it judges nothing.
const toml::node* limitNode(const toml::table& table, const PlanStep& step) {
  // Goes by the order of this list, not of the file. One list serves both kinds: a key that the
  // step's kind does not take is not in the table, as refuseUnknownKeys has seen to that. Marginal
  // keys are left out because they cannot stand without a limit.
  for (const std::string_view key :
       {"low_hz", "high_hz", "max_sd_hz", "gain_hz_per_mv", "offset_hz", "max_residual_hz"}) {
    if (const toml::node* node = table.get(key)) {
      return node;
    }
  }
  // Only 'monotonic = true' judges anything; written as false it counts as no limit.
  return step.monotonic ? table.get("monotonic") : nullptr;
}

void checkLimitsOrRecordOnly(const toml::table& table, const PlanStep& step) {
  const toml::node* limit = limitNode(table, step);
  // Exactly one of the two has to hold: limits or record_only. Both together contradict each
  // other, and with neither the step could not fail a unit.
  if (step.recordOnly && limit != nullptr) {
    fail(limit->source(),
         QStringLiteral("a record_only step takes no limits: its values are kept, never judged"));
  }
  if (!step.recordOnly && limit == nullptr) {
    fail(table.source(), QStringLiteral("%1 step '%2' has no limits, so every unit would pass it: "
                                        "give it limits, or 'record_only = true'")
                             .arg(stepKindName(step.kind), step.name));
  }
}

void refuseUnmeasurableLimit(const toml::table& table, std::string_view key, int64_t gate) {
  const toml::node* node = table.get(key);
  if (node == nullptr) {
    return;
  }
  const double value = numberOf(*node, key);
  const double slowest = slowestMeasurableHertz(gate);
  const double highest = highestMeasurableHertz(gate);
  if (value < slowest || value > highest) {
    fail(node->source(),
         QStringLiteral("%1 = %2 is outside what a %3 ms gate measures, %4 to %5 Hz")
             .arg(inQuotes(key), QString::number(value, 'g', 12))
             .arg(gate)
             .arg(QString::number(slowest, 'f', 2), QString::number(highest, 'f', 0)));
  }
}

void checkMeasureSense(const toml::table& table, const PlanStep& step) {
  if (const toml::node* node = table.get("max_sd_hz")) {
    if (*step.maxStandardDeviationHertz == 0) {
      fail(node->source(), QStringLiteral("'max_sd_hz' must be above 0: no converter's readings "
                                          "agree to the last digit every time"));
    }
    if (step.readings < 2) {
      fail(node->source(), QStringLiteral("'max_sd_hz' needs 'readings' of 2 or more: one "
                                          "reading has no spread"));
    }
  }
  refuseUnmeasurableLimit(table, "low_hz", step.gateMilliseconds);
  refuseUnmeasurableLimit(table, "high_hz", step.gateMilliseconds);
}

void checkSweepSense(const toml::table& table, const PlanStep& step) {
  if (step.codes.size() < kFewestSweepPoints) {
    const toml::node* points = table.contains("mv") ? table.get("mv") : table.get("codes");
    fail(points->source(), QStringLiteral("a sweep needs %1 points or more: a straight line "
                                          "always fits fewer")
                               .arg(kFewestSweepPoints));
  }
  // Looks for a neighbouring pair whose left code is greater than or equal to the right one;
  // finding none means the codes rise strictly. 0, 100, 200 rises, while 0, 100, 100 does not. A
  // falling or repeating sweep is still allowed as long as 'monotonic' is not asked for.
  const bool rises = std::adjacent_find(step.codes.begin(), step.codes.end(),
                                        std::greater_equal<>()) == step.codes.end();
  if (step.monotonic && !rises) {
    fail(table.get("monotonic")->source(),
         QStringLiteral("'monotonic' needs codes that rise from point to point, and these do not"));
  }
}

// A module's control byte is 40 to 43: any other can never be read from one.
void checkControlByteSense(const toml::table& table) {
  for (const toml::node& value : *table.get("expect")->as_array()) {
    // expectedOf has already refused a missing list and elements that are no integers, so neither
    // this nor the loop's own access meets a null pointer.
    const int64_t byte = value.as_integer()->get();
    if (byte < dulo517::kControlByteLowest || byte > dulo517::kControlByteHighest) {
      fail(value.source(), QStringLiteral("'expect' %1 is no control byte a module gives: it "
                                          "gives %2 to %3")
                               .arg(byte)
                               .arg(dulo517::kControlByteLowest)
                               .arg(dulo517::kControlByteHighest));
    }
  }
}

void checkStepSense(const toml::table& table, const PlanStep& step) {
  switch (step.kind) {
    case StepKind::ControlByte:
      checkControlByteSense(table);
      break;
    case StepKind::Measure:
      checkLimitsOrRecordOnly(table, step);
      checkMeasureSense(table, step);
      break;
    case StepKind::Sweep:
      checkLimitsOrRecordOnly(table, step);
      checkSweepSense(table, step);
      break;
    default:
      break;
  }
}

void refuseNothingJudged(const TestPlan& plan, const toml::array& steps) {
  const std::vector<PlanMeasurement> measurements = planMeasurements(plan);
  // Also true for an empty list, so a plan without any measurement is refused along with one whose
  // measurements are all record_only.
  if (std::none_of(measurements.begin(), measurements.end(),
                   [](const PlanMeasurement& m) { return !m.recordOnly; })) {
    fail(steps.front().source(),
         QStringLiteral("the plan judges nothing, so every unit would pass: it needs a "
                        "control_byte, measure or sweep step with limits"));
  }
}

void checkSense(const toml::table& document, const TestPlan& plan) {
  // The casts need no checks, as readPlan has already refused a document whose 'step' is no list
  // of tables. It also adds one plan step per table, which is what lets one index serve both
  // lists.
  const toml::array& steps = *document.get("step")->as_array();
  for (size_t index = 0; index < plan.steps.size(); ++index) {
    checkStepSense(*steps.get(index)->as_table(), plan.steps[index]);
  }
  refuseNothingJudged(plan, steps);
}

QString located(const QString& fileName, uint64_t line, uint64_t column, const QString& message) {
  // The numbers become text first so that one arg call can fill all four places; a file name or
  // message that itself contains %2 is then left as it is.
  return QStringLiteral("%1:%2:%3: %4")
      .arg(fileName, QString::number(line), QString::number(column), message);
}

QString located(const QString& fileName, const toml::source_position& where,
                const QString& message) {
  return located(fileName, where.line, where.column, message);
}

// What a path names when it is no regular file.
QString fileKind(mode_t mode) {
  if (S_ISDIR(mode)) {
    return QStringLiteral("a folder");
  }
  if (S_ISFIFO(mode)) {
    return QStringLiteral("a named pipe");
  }
  if (S_ISCHR(mode) || S_ISBLK(mode)) {
    return QStringLiteral("a device");
  }
  if (S_ISSOCK(mode)) {
    return QStringLiteral("a socket");
  }
  return QStringLiteral("no regular file");
}

}  // namespace

// Either the file or the error is set in the result, not both. The file is moved in as the last
// step of the try block, so a mistake at any earlier point leaves it empty and fills the error, in
// the form plan.toml:12:5: message.
PlanRead parsePlan(const QByteArray& bytes, const QString& fileName) {
  PlanRead read;
  const std::string_view written(bytes.constData(), static_cast<size_t>(bytes.size()));
  if (const auto mistake = planNestingMistake(written)) {
    read.error = located(fileName, mistake->line, mistake->column, mistake->message);
    return read;
  }
  try {
    const toml::table document = toml::parse(written);
    PlanFile file;
    file.plan = readPlan(document);
    // The sense checks need the finished plan and assume that types and ranges are right, so they
    // run only after readPlan has returned.
    checkSense(document, file.plan);
    file.text = QString::fromUtf8(bytes);
    // Taken over the bytes as given, not over the decoded text, so it equals the SHA-256 of the
    // file itself, written in lower-case hex.
    file.sha256 =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    read.file = std::move(file);
  } catch (const toml::parse_error& error) {
    read.error = located(fileName, error.source().begin, text(error.description()));
  } catch (const PlanMistake& mistake) {
    read.error = located(fileName, mistake.where, mistake.message);
  }
  return read;
}

// Opens, then asks what was opened, then reads: the steps after the open work on the same
// descriptor, so exchanging the file behind the path in between cannot make the check apply to one
// file and the read to another.
PlanRead readPlanFile(const QString& path) {
  const auto refused = [&](const QString& why) {
    return PlanRead{std::nullopt, QStringLiteral("%1: %2").arg(path, why)};
  };
  // Not blocking: a named pipe given as the plan is refused, not waited on.
  const int descriptor =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    return refused(QStringLiteral("cannot read: ") + QString::fromLocal8Bit(std::strerror(errno)));
  }
  QFile file;
  // QFile takes over the descriptor and closes it when it goes out of scope, so the returns below
  // need no close of their own.
  file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    return refused(QStringLiteral("not a plan file: %1").arg(fileKind(status.st_mode)));
  }
  // One byte more than permitted is asked for: a file of exactly the limit gives no extra byte and
  // passes, while a larger one shows itself by that byte without being read in full.
  const QByteArray bytes = file.read(kLargestPlanFile + 1);
  if (file.error() != QFileDevice::NoError) {
    return refused(QStringLiteral("cannot read: ") + file.errorString());
  }
  if (bytes.size() > kLargestPlanFile) {
    return refused(QStringLiteral("larger than a plan file may be (1 MiB)"));
  }
  return parsePlan(bytes, path);
}
