// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// dulo517ctl's command line: what each command and option turns into, and
// each mistake refused with status 2 and a line that names it.
#include "CtlCommandLine.h"

#include <gtest/gtest.h>

#include "MessageText.h"
#include "NameText.h"

namespace {

// Runs argument lists through parseCtlCommandLine and checks the CtlParse that comes back: a
// filled request for good words, or no request and a status to exit with. Most tests are tables
// whose loop checks one row at a time and prints its words on a failure. Refusals and help are
// written to the standard streams, so those tests capture the stream around the call.
// escapedForMessage and nameProblem are checked directly. This program adds no options and its
// second function returns an empty string, so the results come from the common command line alone.
const CtlProgram kProgram{QStringLiteral("test"), [](QCommandLineParser&) {},
                          [](const QCommandLineParser&) { return QString(); }};

// The program's name is put first because Qt's command line parser takes the first entry for the
// executable and not for an argument. Without it the command itself would be skipped.
CtlParse parse(const QStringList& arguments) {
  return parseCtlCommandLine(QStringList{QStringLiteral("dulo517ctl")} + arguments, kProgram);
}

// A row also states what its command leaves alone: no address when --address is absent, and 0 for
// the value of another command. Bits may be a number or a list of names in either case, so d0,D2
// is 1 + 4 = 5 and d3 is 8. Millivolts become a code by adding 2048: -48 gives 2000, and the ends
// -2048 and 2047 give 0 and 4095. The minus sign must be read as part of the value, not as the
// start of an option.
TEST(CtlCommandLine, ReadsEachCommandsArguments) {
  const struct {
    QStringList arguments;
    CtlCommand command;
    std::optional<uint8_t> address;
    uint8_t modeByte;
    uint16_t dacCode;
  } cases[] = {
      {{"status"}, CtlCommand::Status, std::nullopt, 0, 0},
      {{"--address", "$F0", "find"}, CtlCommand::Find, 240, 0, 0},
      {{"--address", "16", "reset"}, CtlCommand::Reset, 16, 0, 0},
      {{"mode", "5"}, CtlCommand::Mode, std::nullopt, 5, 0},
      {{"mode", "d0,D2"}, CtlCommand::Mode, std::nullopt, 5, 0},
      {{"mode", "d3"}, CtlCommand::Mode, std::nullopt, 8, 0},
      {{"mode", "0x0F"}, CtlCommand::Mode, std::nullopt, 15, 0},
      {{"dac", "0x800"}, CtlCommand::Dac, std::nullopt, 0, 2048},
      {{"dac", "4095"}, CtlCommand::Dac, std::nullopt, 0, 4095},
      {{"dac", "--mv", "-48"}, CtlCommand::Dac, std::nullopt, 0, 2000},
      {{"dac", "--mv", "-2048"}, CtlCommand::Dac, std::nullopt, 0, 0},
      {{"dac", "--mv", "2047"}, CtlCommand::Dac, std::nullopt, 0, 4095},
  };
  for (const auto& c : cases) {
    const CtlParse result = parse(c.arguments);
    const QString name = c.arguments.join(' ');
    // ASSERT and not EXPECT, because the lines below read through the optional, which is undefined
    // when it is empty. A row that fails here ends the test, so the rows after it are not tried.
    ASSERT_TRUE(result.request) << name.toStdString();
    EXPECT_EQ(result.request->command, c.command) << name.toStdString();
    // Compares the optionals themselves, so a default address filled in by the parser would fail
    // the rows that expect none.
    EXPECT_EQ(result.request->address, c.address) << name.toStdString();
    EXPECT_EQ(result.request->modeByte, c.modeByte) << name.toStdString();
    EXPECT_EQ(result.request->dacCode, c.dacCode) << name.toStdString();
  }
}

// The store's commands of one word and of two, each read into its request.
TEST(CtlCommandLine, ReadsEachStoreCommand) {
  // The last column is compared with store.runId, which carries the run for show and report but
  // the plan's path for approve. The word report gives two commands: with a run it is Report, with
  // --since and no run it is LotReport.
  const struct {
    QStringList arguments;
    StoreCommand command;
    QString runOrPlan;
  } cases[] = {
      {{"results"}, StoreCommand::List, ""},
      {{"results", "show", "ab12"}, StoreCommand::Show, "ab12"},
      {{"results", "export", "--serial", "S1"}, StoreCommand::Export, ""},
      {{"results", "summary", "--since", "2026-01-01"}, StoreCommand::Summary, ""},
      {{"results", "sync"}, StoreCommand::Sync, ""},
      {{"report", "ab12", "--output", "r.pdf"}, StoreCommand::Report, "ab12"},
      {{"report", "--since", "2026-01-01", "--output", "lot.pdf"}, StoreCommand::LotReport, ""},
      {{"plan", "approve", "p.toml", "--by", "Q"}, StoreCommand::Approve, "p.toml"},
      {{"plan", "approvals"}, StoreCommand::Approvals, ""},
  };
  for (const auto& c : cases) {
    const CtlParse result = parse(c.arguments);
    const std::string name = c.arguments.join(' ').toStdString();
    ASSERT_TRUE(result.request) << name;
    EXPECT_EQ(result.request->command, CtlCommand::Store) << name;
    EXPECT_EQ(result.request->store.command, c.command) << name;
    EXPECT_EQ(result.request->store.runId, c.runOrPlan) << name;
  }
  // Revoke stands outside the table because it fills planName and planVersion instead of runId.
  // The version is kept as text.
  const CtlParse revoke = parse({"plan", "revoke", "P", "2", "--by", "Q", "--reason", "wrong"});
  ASSERT_TRUE(revoke.request);
  EXPECT_EQ(revoke.request->store.command, StoreCommand::Revoke);
  EXPECT_EQ(revoke.request->store.planName, "P");
  EXPECT_EQ(revoke.request->store.planVersion, "2");
  // Checking a plan is not a store command although it begins with the word plan: it has a
  // CtlCommand of its own, and its path goes to planPath.
  const CtlParse check = parse({"plan", "check", "p.toml"});
  ASSERT_TRUE(check.request);
  EXPECT_EQ(check.request->command, CtlCommand::PlanCheck);
  EXPECT_EQ(check.request->planPath, "p.toml");
}

// Covers the values given, the same limits given in another way, and the defaults when nothing is
// given. A count of 0 is a valid value and reaches the request as 0.
TEST(CtlCommandLine, ReadsMeasureAndPlotOptions) {
  const CtlParse measure =
      parse({"measure", "--count", "0", "--interval", "1000", "--format", "csv", "--output",
             "log.csv", "--min-hz", "1999.5", "--max-hz", "2000.5"});
  ASSERT_TRUE(measure.request);
  // The reference points into the result above, which lives until the end of the test.
  const MeasureRequest& m = measure.request->measure;
  EXPECT_EQ(m.count, 0);
  EXPECT_EQ(m.intervalMilliseconds, 1000);
  EXPECT_EQ(m.format, ReadingFormat::Csv);
  EXPECT_EQ(m.outputPath, "log.csv");
  // Exact comparison is sound here: 1999.5 and 2000.5 have exact binary forms, so reading them
  // from text loses nothing.
  EXPECT_EQ(m.limits.minimumHertz, 1999.5);
  EXPECT_EQ(m.limits.maximumHertz, 2000.5);

  // The same band as a nominal frequency and a tolerance either side; a
  // crystal's error of either sign.
  const CtlParse nominal = parse(
      {"measure", "--nominal-hz", "2000", "--tolerance-ppm", "250", "--reference-ppm", "-12.5"});
  ASSERT_TRUE(nominal.request);
  // The limits are calculated this time: 250 ppm of 2000 Hz is 0.5 Hz, so the band runs from
  // 1999.5 to 2000.5. EXPECT_DOUBLE_EQ allows for the last bits of that arithmetic.
  EXPECT_DOUBLE_EQ(nominal.request->measure.limits.minimumHertz.value(), 1999.5);
  EXPECT_DOUBLE_EQ(nominal.request->measure.limits.maximumHertz.value(), 2000.5);
  EXPECT_EQ(nominal.request->measure.referencePpm, -12.5);

  // Pins the defaults that a plain measure relies on: one reading, 200 ms, text, and no limits at
  // all, which is different from limits of 0.
  const CtlParse defaults = parse({"measure"});
  ASSERT_TRUE(defaults.request);
  EXPECT_EQ(defaults.request->measure.count, 1);
  EXPECT_EQ(defaults.request->measure.intervalMilliseconds, 200);
  EXPECT_EQ(defaults.request->measure.format, ReadingFormat::Text);
  EXPECT_FALSE(defaults.request->measure.limits.any());

  const CtlParse plot = parse({"plot", "log.csv", "--output", "trend.svg", "--width", "640"});
  ASSERT_TRUE(plot.request);
  EXPECT_EQ(plot.request->plot.logPath, "log.csv");
  EXPECT_EQ(plot.request->plot.outputPath, "trend.svg");
  // Only the width was asked for, so the height must still be the default of 600.
  EXPECT_EQ(plot.request->plot.size, QSize(640, 600));
  EXPECT_FALSE(plot.request->plot.histogram);
}

// The gate is 55 ms unless given, and auto keeps that 55 with the flag set beside it. 1 and 655
// are the two ends of the accepted range; the refusals below try 0 and 656. For maxTimeouts, 0 is
// a limit and nullopt is none, so the two must stay apart. The names json and jsonl both give
// ReadingFormat::Json.
TEST(CtlCommandLine, ReadsTheGateTimeoutsAndStats) {
  const struct {
    QStringList arguments;
    int64_t gate;
    bool autoGate;
    std::optional<int64_t> maxTimeouts;
    ReadingFormat format;
  } cases[] = {
      {{"measure"}, 55, false, std::nullopt, ReadingFormat::Text},
      {{"measure", "--gate", "600", "--max-timeouts", "3"}, 600, false, 3, ReadingFormat::Text},
      {{"measure", "--gate", "1", "--format", "jsonl"},
       1,
       false,
       std::nullopt,
       ReadingFormat::Json},
      {{"measure", "--gate", "655", "--format", "json"},
       655,
       false,
       std::nullopt,
       ReadingFormat::Json},
      {{"measure", "--gate", "auto", "--max-timeouts", "0"}, 55, true, 0, ReadingFormat::Text},
  };
  for (const auto& c : cases) {
    const CtlParse result = parse(c.arguments);
    const std::string name = c.arguments.join(' ').toStdString();
    ASSERT_TRUE(result.request) << name;
    const MeasureRequest& m = result.request->measure;
    EXPECT_EQ(m.gateMilliseconds, c.gate) << name;
    EXPECT_EQ(m.autoGate, c.autoGate) << name;
    EXPECT_EQ(m.maxTimeouts, c.maxTimeouts) << name;
    EXPECT_EQ(m.format, c.format) << name;
  }
  // A lone dash is an argument here and not an option, and it must reach the request unchanged, as
  // a log and as an output.
  const CtlParse stats = parse({"stats", "-", "--format", "json"});
  ASSERT_TRUE(stats.request);
  EXPECT_EQ(stats.request->command, CtlCommand::Stats);
  EXPECT_EQ(stats.request->stats.logPath, "-");
  EXPECT_EQ(stats.request->stats.format, ReadingFormat::Json);
  EXPECT_FALSE(stats.request->stats.allanTable);
  const CtlParse allan = parse({"stats", "log.csv", "--allan"});
  ASSERT_TRUE(allan.request);
  EXPECT_TRUE(allan.request->stats.allanTable);
  const CtlParse histogram = parse({"plot", "-", "--output", "-", "--histogram"});
  ASSERT_TRUE(histogram.request);
  EXPECT_TRUE(histogram.request->plot.histogram);
  EXPECT_EQ(histogram.request->plot.outputPath, "-");
}

// Controls, C1 controls and the characters that turn a line round are
// shown as escapes; everything else as it is.
TEST(MessageText, EscapesWhatATerminalWouldActOn) {
  // Characters below U+0100 are escaped with two hexadecimal digits, those above in braces. In the
  // second row the b after \x0A is the letter from the text, not a third digit. U+00A0 and é lie
  // just past the C1 controls, which end at U+009F, and stay as they are.
  const struct {
    QString text;
    QString shown;
  } cases[] = {
      {"log.csv", "log.csv"},
      {"a\nb\tc", "a\\x0Ab\\x09c"},
      {"\x1b[31mred", "\\x1B[31mred"},
      {QString(QChar(0x7F)), "\\x7F"},
      {QString(QChar(0x85)) + QChar(0x9B) + QChar(0x9F), "\\x85\\x9B\\x9F"},
      {QString(QChar(0xA0)) + "é", QString(QChar(0xA0)) + "é"},
      {"abc" + QString(QChar(0x202E)) + "gnp.exe", "abc\\u{202E}gnp.exe"},
      {QString(QChar(0x202A)) + QChar(0x2066) + QChar(0x2069) + QChar(0x2029),
       "\\u{202A}\\u{2066}\\u{2069}\\u{2029}"},
      {QString(QChar(0x200E)) + QChar(0x200F) + QChar(0x061C), "\\u{200E}\\u{200F}\\u{061C}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escapedForMessage(c.text), c.shown) << c.text.toStdString();
  }
}

// The one rule of every name from outside: what a terminal, a spreadsheet
// or a page would act on, or show turned round, is refused, naming the
// character; names in any script pass, their length counted in characters.
TEST(NameText, TakesPrintableNamesOfAnyScriptOnly) {
  // One character but two QChars, a surrogate pair. With it the table tells characters from code
  // units: 32 of these and 32 letters are 64 characters in 96 units, and must pass.
  const QString emoji = QString::fromUcs4(U"\U0001F600");
  // The good names come first, then the refused ones with a part of the expected message. The
  // length is tried on both sides of the limit, 64 and 65 letters of U+0416; each takes two bytes
  // in UTF-8, so a count of bytes would refuse the first. The rule is stricter than the escaping
  // above: U+00A0, U+200B and half a surrogate pair are refused too.
  const struct {
    QString name;
    // Empty: a name.
    const char* problem;
  } cases[] = {
      {"A. Tester", ""},
      {"Zoë Ångström-Łukasz", ""},
      {"Пётр Иванов", ""},
      {"王小明", ""},
      {"bench-3 " + emoji, ""},
      {QString(64, QChar(0x0416)), ""},
      {emoji.repeated(32) + QString(32, 'x'), ""},
      {"\x1b[31mred", "a character that is not printable, U+001B"},
      {"\x1b]0;title\x07", "U+001B"},
      {"line1\nverdict: PASS", "U+000A"},
      {"line1\r", "U+000D"},
      {"tab\there", "U+0009"},
      {QString("a") + QChar(0) + "b", "U+0000"},
      {QString("a") + QChar(0x7F), "U+007F"},
      {QString("a") + QChar(0x9B) + "2J", "U+009B"},
      {"test" + QString(QChar(0x202E)) + "SSAP", "U+202E"},
      {QString(QChar(0x2066)) + "x" + QChar(0x2069), "U+2066"},
      {"a" + QString(QChar(0x200F)) + "b", "U+200F"},
      {"a" + QString(QChar(0x061C)) + "b", "U+061C"},
      {"a" + QString(QChar(0x2028)) + "b", "U+2028"},
      {"a" + QString(QChar(0x200B)) + "b", "U+200B"},
      {"a" + QString(QChar(0x00A0)) + "b", "U+00A0"},
      {"a" + QString(QChar(0xD800)) + "b", "U+D800"},
      {"", "is empty"},
      {" Ada", "begins with a blank"},
      {"Ada ", "ends with a blank"},
      {QString(65, QChar(0x0416)), "longer than 64 characters"},
  };
  for (const auto& c : cases) {
    const QString problem = nameProblem(QStringLiteral("--operator"), c.name, kLongestName);
    // An empty entry asks for no problem at all, so it is compared whole. It cannot share the
    // search below, since an empty text is found in every message.
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, QString()) << c.name.toStdString();
    } else {
      EXPECT_TRUE(problem.startsWith(QStringLiteral("--operator "))) << problem.toStdString();
      EXPECT_TRUE(problem.contains(QLatin1String(c.problem))) << problem.toStdString();
      // The name itself is never quoted.
      EXPECT_TRUE(c.name.isEmpty() || !problem.contains(c.name)) << problem.toStdString();
    }
  }
}

// Each row pairs a mistake with a piece of the message that must name it. Many sit one step
// outside a range: mode 16 and d4 are past four bits, dac 4096 is past 4095, and --mv 2048 would
// be code 4096. Numbers are taken strictly, so a leading blank, an exponent in --interval and a
// decimal comma are refused. For the operator, a value of blanks and a tab counts as empty and is
// not reported for its tab.
TEST(CtlCommandLine, RefusesMistakesNamingThem) {
  const struct {
    QStringList arguments;
    const char* named;
  } cases[] = {
      {{}, "no command"},
      {{"frobnicate"}, "'frobnicate'"},
      {{"--address", "256", "status"}, "--address: '256'"},
      {{"--address", "abc", "status"}, "--address: 'abc'"},
      {{"status", "now"}, "'now'"},
      {{"mode", "16"}, "mode: '16'"},
      {{"mode", "d0,d4"}, "mode: 'd0,d4'"},
      {{"mode", "d0,"}, "mode: 'd0,'"},
      {{"mode"}, "mode needs BITS"},
      {{"dac", "4096"}, "dac: '4096'"},
      {{"dac", "-1"}, "dac: '-1' is not a code"},
      {{"dac", "12a"}, "dac: '12a'"},
      {{"dac", "--mv", "2048"}, "--mv: '2048'"},
      {{"dac", "--mv", "0", "100"}, "'100'"},
      {{"measure", "--count", "-1"}, "--count: '-1'"},
      {{"measure", "--count", " 3"}, "--count: ' 3'"},
      {{"measure", "--interval", "1e3"}, "--interval: '1e3'"},
      {{"measure", "--format", "xml"}, "--format: 'xml'"},
      {{"measure", "--min-hz", "-5"}, "--min-hz: '-5'"},
      {{"measure", "--max-hz", "1,5"}, "--max-hz: '1,5'"},
      {{"measure", "--min-hz", "5", "--max-hz", "1"}, "--min-hz is above --max-hz"},
      {{"measure", "--bogus"}, "bogus"},
      {{"measure", "--nominal-hz", "2000"}, "--nominal-hz and --tolerance-ppm go together"},
      {{"measure", "--nominal-hz", "2000", "--tolerance-ppm", "50", "--min-hz", "1"},
       "use one way"},
      {{"measure", "--nominal-hz", "2000", "--tolerance-ppm", "-5"}, "--tolerance-ppm: '-5'"},
      {{"measure", "--reference-ppm", "1001"}, "--reference-ppm: '1001'"},
      // The program's own options go before the command.
      {{"status", "--address", "240"}, "--address is an option of the program, not of the command"},
      {{"measure", "--gate", "0"}, "--gate: '0' is not a time from 1 to 655 ms, or auto"},
      {{"measure", "--gate", "656"}, "--gate: '656'"},
      {{"measure", "--gate", "Auto"}, "--gate: 'Auto'"},
      {{"measure", "--max-timeouts", "-1"}, "--max-timeouts: '-1'"},
      {{"stats"}, "stats needs LOG"},
      {{"stats", "log.csv", "--format", "xml"}, "--format: 'xml'"},
      {{"plot", "log.csv", "--output", "x.png", "--width", "10001"}, "--width: '10001'"},
      // What a message quotes is shown, never acted on by the terminal.
      {{"measure", "--format", "\x1b[2J\u202Etxt"}, "--format: '\\x1B[2J\\u{202E}txt'"},
      {{"plot", "log.csv"}, "--output"},
      {{"plot", "--output", "x.png"}, "plot needs LOG"},
      {{"plot", "log.csv", "--output", "x.png", "--height", "50"}, "--height: '50'"},
      // Names kept on the records are held to the rule of names.
      {{"test", "p.toml", "--serial", "S1", "--station", "line1\nverdict: PASS"},
       "--station holds a character that is not printable, U+000A"},
      {{"test", "p.toml", "--serial", "S1", "--operator", "\x1b]0;x\x07"},
       "--operator holds a character that is not printable, U+001B"},
      {{"test", "p.toml", "--serial", "S1", "--operator", QString(65, 'A')},
       "--operator is longer than 64 characters"},
      {{"test", "p.toml", "--serial", "S1", "--operator", " \t "}, "--operator is empty"},
      {{"plan", "approve", "p.toml", "--by", "Q" + QString(QChar(0x202E)) + "E"},
       "--by holds a character that is not printable, U+202E"},
      // The commands of two words are told from those of one.
      {{"plan", "frob", "p.toml"}, "plan: 'frob' is not an action"},
      {{"plan", "check"}, "plan needs check PLAN"},
      {{"plan", "revoke", "P"}, "plan revoke needs NAME VERSION"},
      {{"results", "show"}, "results show needs RUN"},
      {{"results", "frob"}, "unexpected argument 'frob'"},
      {{"report", "r1", "--output", "r.pdf", "--until", "2026-01-01"}, "needs --since DATE"},
      {{"results", "--address", "240"}, "--address is an option of the program"},
  };
  for (const auto& c : cases) {
    // Only one capture of a stream may be open at a time, so it is closed right after the call.
    // The checks come later, where a failure cannot leave it open.
    testing::internal::CaptureStderr();
    const CtlParse result = parse(c.arguments);
    const std::string message = testing::internal::GetCapturedStderr();
    const std::string name = c.arguments.join(' ').toStdString();
    EXPECT_FALSE(result.request) << name;
    EXPECT_EQ(result.status, 2) << name;
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(message.rfind("dulo517ctl: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.named), std::string::npos) << name << ": " << message;
    // One mistake gives one line. The station row holds a line break in its value, and quoting
    // that value raw would make two.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  }
}

// No request comes back here either, just as for a mistake. The status alone tells a caller the
// two apart, 0 here against 2 above, and the text goes to standard output instead of standard
// error.
TEST(CtlCommandLine, HelpAndVersionEndWithStatusZero) {
  for (const QStringList& arguments :
       {QStringList{"--help"}, QStringList{"--version"}, QStringList{"measure", "--help"}}) {
    testing::internal::CaptureStdout();
    const CtlParse result = parse(arguments);
    const std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(result.request);
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(shown.empty());
  }
}

// The parse result is dropped, as the text is all that is wanted. With no words before --help this
// gives the program's own help, with a command's words that command's.
QString helpOf(const QStringList& arguments) {
  testing::internal::CaptureStdout();
  parse(arguments + QStringList{"--help"});
  return QString::fromStdString(testing::internal::GetCapturedStdout());
}

// Every command's help fits a terminal of 80 columns without lines running
// over, and names each of its options; plan's names those of all its
// actions. The program's help lists every command.
TEST(CtlCommandLine, EachHelpFitsEightyColumnsAndNamesItsOptions) {
  // The empty first row stands for the program itself. The loop looks for the options listed here,
  // so a new option is covered once it is added to its row. The help option is left out of the
  // rows and added in the loop.
  const struct {
    QStringList command;
    QStringList options;
  } cases[] = {
      {{}, {"help", "version", "address"}},
      {{"find"}, {}},
      {{"status"}, {}},
      {{"mode"}, {}},
      {{"dac"}, {"mv"}},
      {{"reset"}, {}},
      {{"measure"},
       {"count", "interval", "gate", "format", "output", "min-hz", "max-hz", "nominal-hz",
        "tolerance-ppm", "reference-ppm", "max-timeouts"}},
      {{"plot"}, {"output", "width", "height", "histogram"}},
      {{"stats"}, {"format"}},
      {{"plan"}, {"database", "by", "reason", "format"}},
      {{"plan", "check"}, {"database", "by", "reason", "format"}},
      {{"plan", "approve"}, {"database", "by"}},
      {{"plan", "approvals"}, {"database", "format"}},
      {{"plan", "revoke"}, {"database", "by", "reason"}},
      {{"test"}, {"serial", "operator", "station", "work-order", "database", "engineering"}},
      {{"results"},
       {"database", "since", "until", "plan", "station", "work-order", "serial", "outcome",
        "format"}},
      {{"results", "show"}, {"database", "format"}},
      {{"results", "export"},
       {"database", "since", "until", "plan", "station", "work-order", "serial", "outcome",
        "format"}},
      {{"results", "summary"},
       {"database", "since", "until", "plan", "station", "work-order", "include", "format"}},
      {{"results", "init"}, {"database"}},
      {{"results", "sync"}, {"database"}},
      {{"report"},
       {"database", "output", "by", "since", "until", "plan", "station", "work-order", "include"}},
  };
  QStringList covered;
  for (const auto& c : cases) {
    const QString shown = helpOf(c.command);
    const std::string name = c.command.join(' ').toStdString();
    EXPECT_TRUE(shown.startsWith("Usage: dulo517ctl")) << name;
    for (const QString& line : shown.split('\n')) {
      EXPECT_LE(line.size(), 80) << name << ": " << line.toStdString();
    }
    // An option counts when it stands after two blanks, or after a comma behind a short form, and
    // is followed by a blank. A mention such as [--by in a usage line does not match, nor does a
    // longer option with the same beginning.
    for (const QString& option : c.options + QStringList{"help"}) {
      EXPECT_TRUE(shown.contains("  --" + option + ' ') || shown.contains(", --" + option + ' '))
          << name << " --" << option.toStdString();
    }
    // Kept for the check after the loop, which compares the commands in the program's help with
    // the rows tried here.
    covered.append(c.command.join(' '));
  }
  // Each command of the program's list, by its words before its arguments;
  // a summary's next lines are indented further.
  const QString list = helpOf({}).section("Commands:\n", 1).section("\n\n", 0, 0);
  for (const QString& line : list.split('\n')) {
    if (line.startsWith("   ")) {
      continue;
    }
    QStringList words;
    // The command's words are in small letters, so the first word with a capital, an argument's
    // name or the start of the summary, ends them. A line beginning with plan check PLAN gives
    // plan check.
    for (const QString& word : line.simplified().split(' ')) {
      if (word != word.toLower()) {
        break;
      }
      words.append(word);
    }
    // Fails when the program lists a command that has no row above, so a new command needs a row
    // of its own.
    EXPECT_TRUE(covered.contains(words.join(' '))) << line.toStdString();
  }
}

}  // namespace
