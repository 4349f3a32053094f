// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Plan files read and checked: good plans resolve to the steps and limits
// they say, each kind of mistake is one line naming where it is (a plan
// nested too deep among them, before it can take the parser down), a plan
// that could never pass a unit or would pass any is refused the same way,
// a plan's time per unit follows its waits, only regular files are read,
// and the serial number a scanner gives is trimmed or refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include "FileBytes.h"
#include "PlanFile.h"
#include "PlanTime.h"
#include "SerialNumber.h"

namespace {

const char* const kHeader = "name = \"P\"\nversion = \"1\"\n";
// A step that judges something, which every plan needs.
const char* const kJudged = "[[step]]\nkind = \"control_byte\"\nname = \"rest\"\nexpect = [40]\n";

// The name given here is what each error starts with, so the position checks below look for
// "plan.toml:" followed by line and column.
PlanRead parse(const std::string& text) {
  return parsePlan(QByteArray::fromStdString(text), QStringLiteral("plan.toml"));
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
// parse the caller gets an empty plan instead of reading an empty optional, so callers check sizes
// before they index.
TestPlan planOf(const std::string& text) {
  const PlanRead read = parse(text);
  EXPECT_TRUE(read.file) << read.error.toStdString();
  return read.file ? read.file->plan : TestPlan{};
}

// Gives an empty string for zero times, which deeplyDotted(1) relies on to give a plain "a".
std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) {
    all += text;
  }
  return all;
}

// a.a.a...: a dotted key of that many parts.
std::string deeplyDotted(int parts) { return "a" + repeated(".a", parts - 1); }

// One step as TOML text and the PlanStep it must resolve to; the name only labels a failure.
struct GoodStep {
  const char* name;
  std::string step;
  PlanStep expected;
};

PlanStep step(StepKind kind) {
  PlanStep s;
  s.kind = kind;
  s.line = 3;
  return s;
}

// Each expected step sets just the fields its text names. Where the text gives millivolts, the
// expected value is the converter code, which is the millivolts plus 2048.
std::vector<GoodStep> goodSteps() {
  std::vector<GoodStep> cases;
  cases.push_back({"reset", "[[step]]\nkind = \"reset\"\n", step(StepKind::Reset)});
  PlanStep control = step(StepKind::ControlByte);
  control.name = "c";
  control.expected = {40, 41};
  cases.push_back(
      {"control", "[[step]]\nkind = \"control_byte\"\nname = \"c\"\nexpect = [40, 41]\n", control});
  PlanStep modeNames = step(StepKind::Mode);
  // Bit names are read in either case, and the number in the name is the bit's position: d1 gives
  // 2 and D3 gives 8, together 0b1010.
  modeNames.modeByte = 0b1010;
  cases.push_back(
      {"mode by names", "[[step]]\nkind = \"mode\"\nbits = [\"d1\", \"D3\"]\n", modeNames});
  PlanStep modeNumber = step(StepKind::Mode);
  modeNumber.modeByte = 15;
  cases.push_back({"mode by number", "[[step]]\nkind = \"mode\"\nbits = 15\n", modeNumber});
  PlanStep dacMv = step(StepKind::Dac);
  // 500 mV is code 500 + 2048 = 2548; the lowest voltage, -2048 mV, gives code 0 in the next case.
  dacMv.dacCode = 2548;
  dacMv.settleMilliseconds = 20;
  cases.push_back({"dac in mV", "[[step]]\nkind = \"dac\"\nmv = 500\nsettle_ms = 20\n", dacMv});
  PlanStep dacLowest = step(StepKind::Dac);
  dacLowest.dacCode = 0;
  cases.push_back({"dac lowest mV", "[[step]]\nkind = \"dac\"\nmv = -2048\n", dacLowest});
  PlanStep dacCode = step(StepKind::Dac);
  dacCode.dacCode = 4095;
  cases.push_back({"dac by code", "[[step]]\nkind = \"dac\"\ncode = 4095\n", dacCode});
  PlanStep measure = step(StepKind::Measure);
  measure.name = "f";
  measure.readings = 5;
  // A limit may be written as a whole number or with a decimal point; both arrive as the same kind
  // of number.
  measure.hertz = {1900, 2100.5};
  measure.maxStandardDeviationHertz = 2;
  cases.push_back({"measure",
                   "[[step]]\nkind = \"measure\"\nname = \"f\"\nreadings = 5\nlow_hz = 1900\n"
                   "high_hz = 2100.5\nmax_sd_hz = 2\n",
                   measure});
  PlanStep gated = step(StepKind::Measure);
  gated.name = "f";
  gated.gateMilliseconds = 600;
  // A limit left out stays empty rather than becoming zero or some large number, so the step is
  // bounded on one side only.
  gated.hertz = {1000, std::nullopt};
  cases.push_back({"measure with a gate",
                   "[[step]]\nkind = \"measure\"\nname = \"f\"\ngate_ms = 600\nlow_hz = 1000\n",
                   gated});
  PlanStep recorded = step(StepKind::Measure);
  recorded.name = "f";
  recorded.recordOnly = true;
  cases.push_back({"measure, record only",
                   "[[step]]\nkind = \"measure\"\nname = \"f\"\nrecord_only = true\n", recorded});
  PlanStep marginal = step(StepKind::Measure);
  marginal.name = "f";
  marginal.hertz = {1900, std::nullopt};
  // A marginal bound lies inside the limit it belongs to, here 10.5 Hz above the low limit, and
  // needs only that one limit to be set.
  marginal.marginalHertz = {1910.5, std::nullopt};
  cases.push_back({"measure with a marginal bound",
                   "[[step]]\nkind = \"measure\"\nname = \"f\"\nlow_hz = 1900\n"
                   "marginal_low_hz = 1910.5\n",
                   marginal});
  PlanStep open = step(StepKind::Measure);
  open.name = "f";
  open.hertz = {std::nullopt, 10};
  cases.push_back(
      {"measure, one limit", "[[step]]\nkind = \"measure\"\nname = \"f\"\nhigh_hz = 10\n", open});
  PlanStep sweep = step(StepKind::Sweep);
  sweep.name = "s";
  // Both ends of the range are points: from -2000 to 2000 by 1000 gives five voltages, and adding
  // 2048 to each gives 48, 1048, 2048, 3048 and 4048.
  sweep.codes = {48, 1048, 2048, 3048, 4048};
  sweep.readings = 3;
  sweep.settleMilliseconds = 20;
  sweep.gateMilliseconds = 100;
  sweep.gainHertzPerMillivolt = {0.95, 1.05};
  sweep.offsetHertz = {1900, 2100};
  sweep.maxResidualHertz = 5;
  sweep.monotonic = true;
  sweep.marginalGainHertzPerMillivolt = {0.96, 1.04};
  sweep.marginalOffsetHertz = {1910, 2090};
  cases.push_back({"sweep in mV",
                   "[[step]]\nkind = \"sweep\"\nname = \"s\"\n"
                   "mv = { from = -2000, to = 2000, step = 1000 }\nreadings = 3\nsettle_ms = 20\n"
                   "gate_ms = 100\n"
                   "gain_hz_per_mv = [0.95, 1.05]\noffset_hz = [1900, 2100.0]\n"
                   "max_residual_hz = 5.0\nmonotonic = true\n"
                   "marginal_gain_hz_per_mv = [0.96, 1.04]\nmarginal_offset_hz = [1910, 2090]\n",
                   sweep});
  PlanStep down = step(StepKind::Sweep);
  down.name = "s";
  // A falling range needs a negative step. 100, 0 and -100 mV become 2148, 2048 and 1948, kept in
  // falling order.
  down.codes = {2148, 2048, 1948};
  down.offsetHertz = {1900, 2100};
  cases.push_back({"sweep downwards",
                   "[[step]]\nkind = \"sweep\"\nname = \"s\"\n"
                   "mv = { from = 100, to = -100, step = -100 }\noffset_hz = [1900, 2100]\n",
                   down});
  PlanStep codes = step(StepKind::Sweep);
  codes.name = "s";
  // Listed codes keep the order of the text and need not rise, as long as the step does not ask
  // for monotonic.
  codes.codes = {7, 4095, 0};
  codes.recordOnly = true;
  cases.push_back(
      {"sweep by codes, record only",
       "[[step]]\nkind = \"sweep\"\nname = \"s\"\ncodes = [7, 4095, 0]\nrecord_only = true\n",
       codes});
  return cases;
}

// Compares field by field with EXPECT, so one run reports each field that differs. A field added
// to PlanStep goes unchecked until it is added here too.
void expectSameStep(const PlanStep& got, const PlanStep& want) {
  EXPECT_EQ(got.kind, want.kind);
  EXPECT_EQ(got.line, want.line);
  // Compared as std::string so that a failure prints readable text.
  EXPECT_EQ(got.name.toStdString(), want.name.toStdString());
  EXPECT_EQ(got.expected, want.expected);
  EXPECT_EQ(got.modeByte, want.modeByte);
  EXPECT_EQ(got.dacCode, want.dacCode);
  EXPECT_EQ(got.codes, want.codes);
  EXPECT_EQ(got.settleMilliseconds, want.settleMilliseconds);
  EXPECT_EQ(got.readings, want.readings);
  EXPECT_EQ(got.gateMilliseconds, want.gateMilliseconds);
  EXPECT_EQ(got.recordOnly, want.recordOnly);
  EXPECT_EQ(got.hertz.low, want.hertz.low);
  EXPECT_EQ(got.hertz.high, want.hertz.high);
  EXPECT_EQ(got.maxStandardDeviationHertz, want.maxStandardDeviationHertz);
  EXPECT_EQ(got.gainHertzPerMillivolt.low, want.gainHertzPerMillivolt.low);
  EXPECT_EQ(got.gainHertzPerMillivolt.high, want.gainHertzPerMillivolt.high);
  EXPECT_EQ(got.offsetHertz.low, want.offsetHertz.low);
  EXPECT_EQ(got.offsetHertz.high, want.offsetHertz.high);
  EXPECT_EQ(got.maxResidualHertz, want.maxResidualHertz);
  EXPECT_EQ(got.monotonic, want.monotonic);
  EXPECT_EQ(got.marginalHertz.low, want.marginalHertz.low);
  EXPECT_EQ(got.marginalHertz.high, want.marginalHertz.high);
  EXPECT_EQ(got.marginalGainHertzPerMillivolt.low, want.marginalGainHertzPerMillivolt.low);
  EXPECT_EQ(got.marginalGainHertzPerMillivolt.high, want.marginalGainHertzPerMillivolt.high);
  EXPECT_EQ(got.marginalOffsetHertz.low, want.marginalOffsetHertz.low);
  EXPECT_EQ(got.marginalOffsetHertz.high, want.marginalOffsetHertz.high);
}

// Some of the steps, such as reset, judge nothing, and a plan made of them alone would be refused.
// The judged step is therefore appended to each, which is why two steps are expected and the case
// under test is the front one. The header sets neither stop nor decision_rule, so their defaults
// are checked here as well.
TEST(PlanFileTest, GoodStepsResolveToWhatTheySay) {
  for (const GoodStep& good : goodSteps()) {
    SCOPED_TRACE(good.name);
    const TestPlan plan = planOf(kHeader + good.step + kJudged);
    ASSERT_EQ(plan.steps.size(), 2u);
    expectSameStep(plan.steps.front(), good.expected);
    EXPECT_EQ(plan.stop, StopPolicy::Never);
    EXPECT_EQ(plan.decisionRule, DecisionRule::Simple);
  }
}

TEST(PlanFileTest, TheHeaderCommentsAndTheFingerprintAreKept) {
  // The header keys must come before the first [[step]], since in TOML a key after a table header
  // belongs to that table.
  const std::string text =
      "# a comment\nname = \"DULO-517 final test\"  # required\nversion = \"2\"\n"
      "part_number = \"DULO-517\"\nserial_pattern = \"^D517-[0-9]{6}$\"\nstop = \"first-fail\"\n"
      "decision_rule = \"guarded\"\nmax_attempts = 3\n[[step]]\nkind = \"reset\"\n" +
      std::string(kJudged);
  const PlanRead read = parse(text);
  ASSERT_TRUE(read.file) << read.error.toStdString();
  EXPECT_EQ(read.file->plan.name, QStringLiteral("DULO-517 final test"));
  EXPECT_EQ(read.file->plan.version, QStringLiteral("2"));
  EXPECT_EQ(read.file->plan.partNumber, QStringLiteral("DULO-517"));
  EXPECT_EQ(read.file->plan.serialPattern, QStringLiteral("^D517-[0-9]{6}$"));
  EXPECT_EQ(read.file->plan.stop, StopPolicy::FirstFail);
  EXPECT_EQ(read.file->plan.decisionRule, DecisionRule::Guarded);
  EXPECT_EQ(read.file->plan.maxAttempts, 3);
  // Without the key the optional stays empty, which keeps "no bound given" apart from any number.
  EXPECT_FALSE(planOf(kHeader + std::string(kJudged)).maxAttempts);
  // The text is kept as it was read, comments included, not written out again from the parsed
  // values.
  EXPECT_EQ(read.file->text, QString::fromStdString(text));
  // The fingerprint covers the raw bytes, so a changed comment changes it too. SHA-256 gives 32
  // bytes, hence 64 hexadecimal digits.
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256);
  EXPECT_EQ(read.file->sha256, QString::fromLatin1(digest.toHex()));
  EXPECT_EQ(read.file->sha256.size(), 64);
}

// Only keys, tables and lists nest: what comments and strings hold does not.
TEST(PlanFileTest, BracketsAndDotsInCommentsAndStringsAreNoNesting) {
  // Forty opening brackets and forty dotted braces are each past the 32 levels allowed, so
  // counting them in even one of the places below would refuse the plan.
  const std::string deep = std::string(40, '[') + repeated(".{", 40);
  // The version's string ends in five quotes: the first two belong to the text and the last three
  // close it. The part number starts with an escaped quote, which must not end the string early.
  // The steps are written as a list of inline tables under a quoted key, which must resolve like
  // [[step]], with a comment full of brackets inside the list.
  const PlanRead read =
      parse("# " + deep + "\nname = '" + deep + "'\nversion = \"\"\"1.[{\"\"\"\"\"\n" +
            "part_number = \"\\\"" + deep + "\"\n\"step\" = [ # " + deep +
            "\n { kind = \"control_byte\", name = \"c\", expect = [40] } ]\n");
  ASSERT_TRUE(read.file) << read.error.toStdString();
  EXPECT_EQ(read.file->plan.name.toStdString(), deep);
  EXPECT_EQ(read.file->plan.version.toStdString(), "1.[{\"\"");
  EXPECT_EQ(read.file->plan.partNumber.toStdString(), "\"" + deep);
}

// Each measurement with its unit and limits, the derived ones named after
// their step.
TEST(PlanFileTest, MeasurementsAreListedWithUnitsAndLimits) {
  // The sweep limits only its residual and its order, yet its gain and offset must be listed as
  // well.
  const TestPlan plan = planOf(std::string(kHeader) +
                               "[[step]]\nkind = \"control_byte\"\nname = \"c\"\nexpect = [40]\n"
                               "[[step]]\nkind = \"measure\"\nname = \"f\"\nreadings = 2\n"
                               "max_sd_hz = 1\n"
                               "[[step]]\nkind = \"sweep\"\nname = \"s\"\ncodes = [1, 2, 3]\n"
                               "max_residual_hz = 3\nmonotonic = true\n");
  const std::vector<PlanMeasurement> list = planMeasurements(plan);
  // Name, index of the step counted from 0, and unit. The order is that of the steps, with a
  // step's derived values after one another, and the checks below index into it.
  const std::vector<std::tuple<std::string, int, std::string>> expected = {
      {"c", 0, ""},           {"f", 1, "Hz"},        {"f.sd", 1, "Hz"},
      {"s.gain", 2, "Hz/mV"}, {"s.offset", 2, "Hz"}, {"s.max_residual", 2, "Hz"},
      {"s.monotonic", 2, ""}};
  // The sizes must agree before the loop and the fixed indices below may be used.
  ASSERT_EQ(list.size(), expected.size());
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].name.toStdString(), std::get<0>(expected[i]));
    EXPECT_EQ(list[i].stepIndex, std::get<1>(expected[i]));
    EXPECT_EQ(list[i].unit.toStdString(), std::get<2>(expected[i]));
  }
  // Entry 2 is f.sd, whose high limit comes from max_sd_hz.
  EXPECT_EQ(list[2].limits.high, 1.0);
  // A control byte passes by being in the step's expect list, not by lying between two limits.
  EXPECT_TRUE(list[0].passes(40));
  EXPECT_FALSE(list[0].passes(41));
  // Limits are inclusive.
  EXPECT_TRUE(list[5].passes(3.0));
  EXPECT_FALSE(list[5].passes(3.0001));
}

// A text the parser must refuse, with the line and column the error must name, both counted from
// 1. A wrong value is placed at its first character: in "mv = 2048" that is column 6. A missing
// key is placed at the start of its step's table, or at 1:1 when the plan itself lacks it. An
// empty says leaves the wording open and checks only the position.
struct BadPlan {
  const char* kind;
  std::string text;
  int line;
  int column;
  const char* says;
};

// The header is two lines; the first step's table begins on line 3.
const std::vector<BadPlan> kBadPlans = {
    {"TOML syntax", "name = \"P\"\nversion = \n", 2, 11, ""},
    {"unknown top key", "name = \"P\"\nversion = \"1\"\ncolour = 1\n[[step]]\nkind = \"reset\"\n",
     3, 1, "unknown key 'colour'"},
    {"unknown step key", "[[step]]\nkind = \"reset\"\nmv = 5\n", 5, 1, "unknown key 'mv'"},
    {"key of another kind", "[[step]]\nkind = \"measure\"\nname = \"f\"\nsettle_ms = 5\n", 6, 1,
     "unknown key 'settle_ms'"},
    {"unknown kind", "[[step]]\nkind = \"wait\"\n", 4, 8, "unknown kind 'wait'"},
    {"unknown bit", "[[step]]\nkind = \"mode\"\nbits = [\"d1\", \"d7\"]\n", 5, 15,
     "unknown bit 'd7'"},
    {"wrong type", "[[step]]\nkind = \"measure\"\nname = \"f\"\nreadings = \"5\"\n", 6, 12,
     "'readings' must be a whole number"},
    {"float for an integer", "[[step]]\nkind = \"dac\"\ncode = 2.5\n", 5, 8,
     "'code' must be a whole number"},
    {"limit not a number", "[[step]]\nkind = \"measure\"\nname = \"f\"\nlow_hz = true\n", 6, 10,
     "'low_hz' must be a number"},
    {"duplicate name",
     "[[step]]\nkind = \"measure\"\nname = \"f\"\n[[step]]\nkind = \"measure\"\nname = \"f\"\n", 8,
     8, "the name 'f' is used twice"},
    {"name taken by a derived value",
     "[[step]]\nkind = \"sweep\"\nname = \"s\"\ncodes = [1, 2]\n"
     "[[step]]\nkind = \"measure\"\nname = \"s.gain\"\n",
     9, 8, ""},
    {"limits out of order", "[[step]]\nkind = \"measure\"\nname = \"f\"\nlow_hz = 5\nhigh_hz = 4\n",
     7, 11, "'high_hz' is below 'low_hz'"},
    {"limit pair out of order",
     "[[step]]\nkind = \"sweep\"\nname = \"s\"\ncodes = [1, 2]\noffset_hz = [2100, 1900]\n", 7, 13,
     "low limit is above the high one"},
    {"limit pair of three",
     "[[step]]\nkind = \"sweep\"\nname = \"s\"\ncodes = [1]\ngain_hz_per_mv = [1, 2, 3]\n", 7, 18,
     "must be [low, high]"},
    {"code out of range", "[[step]]\nkind = \"dac\"\ncode = 4096\n", 5, 8,
     "'code' must be from 0 to 4095"},
    {"no attempt allowed", "max_attempts = 0\n[[step]]\nkind = \"reset\"\n", 3, 16,
     "'max_attempts' must be from 1 to"},
    {"attempts not whole", "max_attempts = 2.5\n[[step]]\nkind = \"reset\"\n", 3, 16,
     "'max_attempts' must be a whole number"},
    {"attempts as text", "max_attempts = \"3\"\n[[step]]\nkind = \"reset\"\n", 3, 16,
     "'max_attempts' must be a whole number"},
    {"mV out of range", "[[step]]\nkind = \"dac\"\nmv = 2048\n", 5, 6,
     "'mv' must be from -2048 to 2047"},
    {"sweep code out of range", "[[step]]\nkind = \"sweep\"\nname = \"s\"\ncodes = [1, -1]\n", 6,
     13, "'codes' must be from 0 to 4095"},
    {"sweep step astray",
     "[[step]]\nkind = \"sweep\"\nname = \"s\"\nmv = { from = 0, to = 100, step = -10 }\n", 6, 35,
     "whole steps"},
    {"mv and code", "[[step]]\nkind = \"dac\"\nmv = 1\ncode = 1\n", 6, 8, "not both"},
    {"missing kind", "[[step]]\nname = \"x\"\n", 3, 1, "step 1 needs 'kind'"},
    {"missing name", "[[step]]\nkind = \"measure\"\n", 3, 1, "step 1 needs 'name'"},
    {"missing version", "name = \"P\"\n[[step]]\nkind = \"reset\"\n", 1, 1,
     "a plan needs 'version'"},
    {"no steps", "name = \"P\"\nversion = \"1\"\n", 1, 1, "a plan needs 'step'"},
    {"bad serial pattern", "name = \"P\"\nversion = \"1\"\nserial_pattern = \"[0-9\"\n", 3, 18,
     "no regular expression"},
    {"serial example the pattern refuses",
     "name = \"P\"\nversion = \"1\"\nserial_pattern = \"^SN-[0-9]+$\"\nserial_example = \"SN1\"\n",
     4, 18, "does not match the plan's pattern"},
    {"negative spread", "[[step]]\nkind = \"measure\"\nname = \"f\"\nmax_sd_hz = -1\n", 6, 13,
     "must not be negative"},
    {"readings zero", "[[step]]\nkind = \"measure\"\nname = \"f\"\nreadings = 0\n", 6, 12,
     "'readings' must be from 1 to 1000"},
    {"gate too long", "[[step]]\nkind = \"measure\"\nname = \"f\"\ngate_ms = 656\n", 6, 11,
     "'gate_ms' must be from 1 to 655"},
    {"gate auto", "[[step]]\nkind = \"sweep\"\nname = \"s\"\ncodes = [1]\ngate_ms = \"auto\"\n", 7,
     11, "'gate_ms' must be a whole number"},
    {"record_only not yes or no",
     "[[step]]\nkind = \"measure\"\nname = \"f\"\nrecord_only = \"yes\"\n", 6, 15,
     "'record_only' must be true or false"},
    {"unknown stop", "name = \"P\"\nversion = \"1\"\nstop = \"sometimes\"\n", 3, 8,
     "'stop' must be \"first-fail\" or \"never\""},
    {"unknown decision rule", "name = \"P\"\nversion = \"1\"\ndecision_rule = \"strict\"\n", 3, 17,
     "'decision_rule' must be \"simple\" or \"guarded\""},
    {"marginal bound without its limit",
     "[[step]]\nkind = \"measure\"\nname = \"f\"\nhigh_hz = 2100\nmarginal_low_hz = 1910\n", 7, 19,
     "'marginal_low_hz' needs 'low_hz'"},
    {"marginal bound on its limit",
     "[[step]]\nkind = \"measure\"\nname = \"f\"\nlow_hz = 1900\nhigh_hz = 2100\n"
     "marginal_high_hz = 2100\n",
     8, 20, "'marginal_high_hz' must lie inside the limits"},
    {"marginal bound beyond the other limit",
     "[[step]]\nkind = \"measure\"\nname = \"f\"\nlow_hz = 1900\nhigh_hz = 2100\n"
     "marginal_low_hz = 2200\n",
     8, 19, "'marginal_low_hz' must lie inside the limits"},
    {"marginal bounds crossed",
     "[[step]]\nkind = \"measure\"\nname = \"f\"\nlow_hz = 1900\nhigh_hz = 2100\n"
     "marginal_low_hz = 2050\nmarginal_high_hz = 1950\n",
     9, 20, "'marginal_high_hz' is below 'marginal_low_hz'"},
    {"marginal pair outside its limits",
     "[[step]]\nkind = \"sweep\"\nname = \"s\"\ncodes = [1, 2, 3]\noffset_hz = [1900, 2100]\n"
     "marginal_offset_hz = [1890, 2090]\n",
     8, 23, "'marginal_offset_hz' must lie inside the limits"},
    {"marginal pair without its limits",
     "[[step]]\nkind = \"sweep\"\nname = \"s\"\ncodes = [1, 2, 3]\noffset_hz = [1900, 2100]\n"
     "marginal_gain_hz_per_mv = [0.98, 1.02]\n",
     8, 28, "'marginal_gain_hz_per_mv' needs 'gain_hz_per_mv'"},
    // The plan's name, version and part number are kept on every record and
    // printed everywhere: held to the rule of names.
    {"name turned round", "name = \"P \\u202E1 noisrev\"\nversion = \"1\"\n", 1, 8,
     "'name' holds a character that is not printable, U+202E"},
    {"NUL in the name", "name = \"a\\u0000b\"\nversion = \"1\"\n", 1, 8, "U+0000"},
    {"escape in the version", "name = \"P\"\nversion = \"1\\u001b[2J\"\n", 2, 11, "U+001B"},
    {"line end in the part number", "part_number = \"D517\\r\\nverdict: PASS\"\n", 3, 15,
     "'part_number' holds a character that is not printable, U+000D"},
    {"name too long", "name = \"" + std::string(201, 'P') + "\"\nversion = \"1\"\n", 1, 8,
     "'name' is longer than 200 characters"},
    // Bounded before the TOML parser, which would run out of stack.
    {"dotted key 40,000 deep", deeplyDotted(40000) + " = 1\n", 3, 64,
     "the plan nests deeper than 32 levels"},
    {"table header 40,000 deep", "[" + deeplyDotted(40000) + "]\n", 3, 65, "deeper than 32 levels"},
    {"nested lists", "x = " + std::string(40, '[') + std::string(40, ']') + "\n", 3, 37,
     "deeper than 32 levels"},
    {"nested inline tables", "x = " + repeated("{a=", 40) + "1" + std::string(40, '}') + "\n", 3,
     101, "deeper than 32 levels"},
    {"dotted keys in inline tables",
     "x = {" + deeplyDotted(20) + " = {" + deeplyDotted(20) + " = 1}}\n", 3, 70,
     "deeper than 32 levels"},
    {"key too long", "\"" + std::string(1001, 'k') + "\" = 1\n", 3, 1002,
     "a key longer than 1000 characters"},
};

// The nesting columns mark the first character too deep. In a.a.a the 32nd dot stands at column 64
// and opens the 33rd part; a table header's bracket moves it to 65. After "x = " the 33rd list
// bracket stands at column 37. In the overlong key the opening quote takes column 1, so its 1001st
// character is at 1002.
TEST(PlanFileTest, EachMistakeIsOneLineWithItsLineAndColumn) {
  for (const BadPlan& bad : kBadPlans) {
    SCOPED_TRACE(bad.kind);
    // True when the text does not start with "name", in which case the two header lines are put
    // before it. rfind with position 0 can match only at the very start, so it serves as a prefix
    // test.
    const bool hasHeader = bad.text.rfind("name", 0) != 0;
    const PlanRead read = parse(hasHeader ? kHeader + bad.text : bad.text);
    // Fatal, because without a refusal there is no error to inspect. It ends the whole test, so
    // the cases after it are not run.
    ASSERT_FALSE(read.file);
    const std::string error = read.error.toStdString();
    const std::string where =
        "plan.toml:" + std::to_string(bad.line) + ":" + std::to_string(bad.column) + ": ";
    // The position must be at the very start of the message, not just somewhere in it.
    EXPECT_EQ(error.rfind(where, 0), 0u) << error;
    // An empty says is found in any string, so this passes for the cases that give no wording.
    EXPECT_NE(error.find(bad.says), std::string::npos) << error;
    // Holds even where the refused value contains a line end itself, as in the part number case.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

struct SenselessPlan {
  const char* kind;
  std::string text;
  int line;
  const char* says;
};

// Plans that read well but could never pass a unit, or would pass any. The
// header is two lines, as above; a text that starts with "name" has its own.
const std::vector<SenselessPlan> kSenselessPlans = {
    {"no measurement", "[[step]]\nkind = \"reset\"\n", 3, "the plan judges nothing"},
    {"only record-only measurements",
     "[[step]]\nkind = \"measure\"\nname = \"f\"\nrecord_only = true\n", 3,
     "the plan judges nothing"},
    {"measure without limits", "[[step]]\nkind = \"measure\"\nname = \"f\"\nreadings = 3\n", 3,
     "measure step 'f' has no limits"},
    {"sweep without limits",
     std::string(kJudged) +
         "[[step]]\nkind = \"sweep\"\nname = \"s\"\ncodes = [1, 2, 3]\nmonotonic = false\n",
     7, "sweep step 's' has no limits"},
    {"record-only with a limit",
     "[[step]]\nkind = \"measure\"\nname = \"f\"\nrecord_only = true\nhigh_hz = 10\n", 7,
     "a record_only step takes no limits"},
    {"spread of one reading", "[[step]]\nkind = \"measure\"\nname = \"f\"\nmax_sd_hz = 2\n", 6,
     "'max_sd_hz' needs 'readings' of 2 or more"},
    {"no spread at all",
     "[[step]]\nkind = \"measure\"\nname = \"f\"\nreadings = 5\nmax_sd_hz = 0\n", 7,
     "'max_sd_hz' must be above 0"},
    {"one-point sweep",
     "[[step]]\nkind = \"sweep\"\nname = \"s\"\ncodes = [2048]\noffset_hz = [1900, 2100]\n", 6,
     "a sweep needs 3 points or more"},
    {"two-point sweep in mV",
     "[[step]]\nkind = \"sweep\"\nname = \"s\"\nmv = { from = 0, to = 100, step = 100 }\n"
     "offset_hz = [1900, 2100]\n",
     6, "a sweep needs 3 points or more"},
    {"monotonic over falling mV",
     "[[step]]\nkind = \"sweep\"\nname = \"s\"\nmv = { from = 100, to = -100, step = -100 }\n"
     "monotonic = true\n",
     7, "'monotonic' needs codes that rise"},
    {"monotonic over a repeated code",
     "[[step]]\nkind = \"sweep\"\nname = \"s\"\ncodes = [5, 5, 6]\nmonotonic = true\n", 7,
     "'monotonic' needs codes that rise"},
    {"limit above the counter's range",
     "[[step]]\nkind = \"measure\"\nname = \"f\"\nhigh_hz = 2000000\n", 6,
     "'high_hz' = 2000000 is outside what a 55 ms gate measures, 1.90 to 1000000 Hz"},
    {"limit below the slowest reading", "[[step]]\nkind = \"measure\"\nname = \"f\"\nhigh_hz = 1\n",
     6, "'high_hz' = 1 is outside what a 55 ms gate measures"},
    {"limit past what a long gate counts",
     "[[step]]\nkind = \"measure\"\nname = \"f\"\ngate_ms = 600\nlow_hz = 150000\n", 7,
     "'low_hz' = 150000 is outside what a 600 ms gate measures, 1.53 to 109223 Hz"},
    {"control byte no module gives",
     "[[step]]\nkind = \"control_byte\"\nname = \"c\"\nexpect = [40, 255]\n", 6,
     "'expect' 255 is no control byte a module gives"},
    {"empty name", "name = \"\"\nversion = \"1\"\n" + std::string(kJudged), 1, "'name' is empty"},
    {"blank version", "name = \"P\"\nversion = \" \"\n" + std::string(kJudged), 2,
     "'version' begins with a blank"},
};

// The range a limit must lie in depends on the gate: 150000 Hz is inside the 1.90 to 1000000 Hz of
// a 55 ms gate, but beyond the 109223 Hz of a 600 ms one, so that case is refused only because of
// its gate_ms.
TEST(PlanFileTest, APlanThatCannotJudgeAUnitIsRefusedWithItsLine) {
  for (const SenselessPlan& bad : kSenselessPlans) {
    SCOPED_TRACE(bad.kind);
    const bool hasHeader = bad.text.rfind("name", 0) != 0;
    const PlanRead read = parse(hasHeader ? kHeader + bad.text : bad.text);
    ASSERT_FALSE(read.file);
    const std::string error = read.error.toStdString();
    // The match stops at the colon after the line number, so the column may be anything.
    EXPECT_EQ(error.rfind("plan.toml:" + std::to_string(bad.line) + ":", 0), 0u) << error;
    EXPECT_NE(error.find(bad.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// Steps without the header, which the test adds, and the three times in milliseconds: expected,
// worst and for a dead unit.
struct TimeCase {
  const char* what;
  bool firstFail;
  std::string steps;
  PlanTime time;
};

// One settle of 20 ms and three readings of 100 ms make 320 ms expected. At worst each reading
// takes 1100 ms, 3320 ms in all. A dead unit costs the settle and one reading, 1120 ms. The
// control byte step added in the table adds no time.
const std::string kDacAndMeasure =
    "[[step]]\nkind = \"dac\"\nmv = 0\nsettle_ms = 20\n"
    "[[step]]\nkind = \"measure\"\nname = \"f\"\nreadings = 3\ngate_ms = 100\nlow_hz = 10\n";
// The settle counts once a point, the gate once a reading: 3 x 10 + 6 x 55 = 360 ms with the
// default 55 ms gate. A dead unit takes one reading at each of the three points, 3 x 1065 = 3195
// ms, or just the first point's 1065 ms under first-fail.
const std::string kSweep =
    "[[step]]\nkind = \"sweep\"\nname = \"s\"\ncodes = [1, 2, 3]\nreadings = 2\n"
    "settle_ms = 10\nmonotonic = true\n";
// This step judges nothing, so a dead unit cannot fail at it and first-fail does not stop there.
// It costs one reading of 1055 ms, and the sweep's first point follows with 1065 ms, 2120 ms
// together.
const std::string kRecordOnly =
    "[[step]]\nkind = \"measure\"\nname = \"r\"\nreadings = 4\nrecord_only = true\n";

// Each reading's gate and each settle wait; at worst each reading waits out
// the 1000 ms poll bound too; a dead unit takes one such reading a point,
// and with first-fail stops at the first step that judges.
TEST(PlanTimeTest, AUnitsTimeFollowsTheGatesSettlesAndStopPolicy) {
  const std::vector<TimeCase> cases = {
      {"dac and measure", false, kDacAndMeasure + kJudged, {20 + 300, 20 + 3 * 1100, 20 + 1100}},
      {"sweep", false, kSweep, {30 + 6 * 55, 30 + 6 * 1055, int64_t{3} * (10 + 1055)}},
      {"sweep, first-fail", true, kSweep, {30 + 6 * 55, 30 + 6 * 1055, 10 + 1055}},
      {"record only, then sweep, first-fail",
       true,
       kRecordOnly + kSweep,
       {4 * 55 + 30 + 6 * 55, 4 * 1055 + 30 + 6 * 1055, 1055 + 10 + 1055}},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The stop key goes between the header and the steps; after a [[step]] line it would be a key
    // of that step.
    const PlanTime time = planTime(
        planOf(kHeader + std::string(c.firstFail ? "stop = \"first-fail\"\n" : "") + c.steps));
    EXPECT_EQ(time.expectedMs, c.time.expectedMs);
    EXPECT_EQ(time.worstMs, c.time.worstMs);
    EXPECT_EQ(time.deadUnitMs, c.time.deadUnitMs);
  }
}

TEST(PlanFileTest, AFileIsReadWholeOrRefusedWithItsName) {
  // The folder and what is in it are removed when this goes out of scope, also after a failed
  // assertion.
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("p.toml"));
  writeAll(path, QByteArray(kHeader) + kJudged);
  EXPECT_TRUE(readPlanFile(path).file);
  // A file that is not there gives an error that starts with the whole path, not a crash or an
  // empty plan.
  const PlanRead missing = readPlanFile(folder.filePath(QStringLiteral("none.toml")));
  EXPECT_FALSE(missing.file);
  EXPECT_TRUE(missing.error.startsWith(folder.filePath(QStringLiteral("none.toml")) +
                                       QStringLiteral(": cannot read")))
      << missing.error.toStdString();
  // One byte past the largest size. The bytes are all one TOML comment, so the size is checked
  // ahead of anything the content could be refused for.
  writeAll(path, QByteArray(kLargestPlanFile + 1, '#'));
  EXPECT_TRUE(readPlanFile(path).error.contains(QStringLiteral("larger than")));
  // Refused at once, never waited on for a writer that may never come.
  const QString pipe = folder.filePath(QStringLiteral("pipe.toml"));
  // Opening a named pipe to read normally blocks until something opens it to write, so the kind of
  // file has to be known before an ordinary open.
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  EXPECT_EQ(readPlanFile(pipe).error, pipe + QStringLiteral(": not a plan file: a named pipe"));
  EXPECT_EQ(readPlanFile(folder.path()).error,
            folder.path() + QStringLiteral(": not a plan file: a folder"));
  // Reading this device never reaches an end, so a reader that went on to the end of the file
  // would not return.
  EXPECT_EQ(readPlanFile(QStringLiteral("/dev/zero")).error,
            QStringLiteral("/dev/zero: not a plan file: a device"));
}

// An empty pattern sets no rule beyond the general ones; an empty serial means the text must be
// refused.
struct SerialCase {
  const char* typed;
  const char* pattern;
  std::optional<std::string> serial;
};

TEST(SerialNumberTest, ScannerEndingsAreTrimmedAndAnythingElseRefused) {
  const std::string longest(64, 'A');
  // Blanks, tabs and line ends are trimmed only at the end. A blank in front is refused instead of
  // dropped, and so is a control character or line end in the middle. Text that is nothing but an
  // ending trims to empty and is refused as well. Blanks inside and letters beyond ASCII are kept.
  const std::vector<SerialCase> cases = {
      {"D517-000123", "", "D517-000123"},
      {"D517-000123\r\n", "", "D517-000123"},
      {"D517-000123 \t\n", "", "D517-000123"},
      {"Lot 7 / unit 3", "", "Lot 7 / unit 3"},
      {"Prüfling-1", "", "Prüfling-1"},
      {"", "", std::nullopt},
      {" \r\n", "", std::nullopt},
      {" D517", "", std::nullopt},
      {"D517\x01-1", "", std::nullopt},
      {"D517\n-1", "", std::nullopt},
      {"D517-000123", "^D517-[0-9]{6}$", "D517-000123"},
      {"D517-00012", "^D517-[0-9]{6}$", std::nullopt},
      // The whole serial must match, anchored or not.
      {"xD517-000123", "D517-[0-9]{6}", std::nullopt},
  };
  for (const SerialCase& c : cases) {
    SCOPED_TRACE(c.typed);
    // The typed text is decoded as UTF-8, which the case with the umlaut needs.
    const SerialCheck check = checkSerial(QString::fromUtf8(c.typed), QString::fromUtf8(c.pattern));
    if (c.serial) {
      // Fatal, so that the serial is not read from an empty optional on the next line.
      ASSERT_TRUE(check.serial) << check.error.toStdString();
      EXPECT_EQ(check.serial->toStdString(), *c.serial);
    } else {
      EXPECT_FALSE(check.serial);
      // A refusal must carry a reason, though its wording is not fixed here.
      EXPECT_FALSE(check.error.isEmpty());
    }
  }
  // The longest serial allowed is 64 characters; one more is refused, not cut short.
  EXPECT_TRUE(checkSerial(QString::fromStdString(longest), QString()).serial);
  EXPECT_FALSE(checkSerial(QString::fromStdString(longest + "A"), QString()).serial);
}

}  // namespace
