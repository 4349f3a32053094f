// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "CtlCommandLine.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <algorithm>

#include "CommandLine.h"
#include "HelpText.h"
#include "NameText.h"
#include "NumberText.h"
#include "PlotPicture.h"
#include "RegisterMap.h"
#include "StoreCommandLine.h"

namespace {

// Turns the program's argument list into a CtlRequest, or into an exit status once help, the
// version or an error has been printed. Two parsers run in turn: the first reads the program's own
// options and stops at the command word, the second reads the rest with the options of the
// matching kCommands row. The read functions then copy values into the request and put problems
// into one shared Mistake, which is looked at once at the end. The help texts come from the same
// table, so they list the options the parser takes.
constexpr int64_t kLargestInterval = int64_t{24} * 3600 * 1000;
// Bounds passed to wholeNumberIn have to stay within 12 digits, because it refuses longer text
// before it compares; this one has ten.
constexpr int64_t kMostReadings = 1'000'000'000;

// Collects what the user got wrong; the first mistake is the one reported.
class Mistake {
 public:
  bool any() const { return !m_text.isEmpty(); }
  const QString& text() const { return m_text; }
  // Once a text is held, further assignments do nothing, so the order of the read calls decides
  // which message the user sees. An empty text changes nothing either, which lets a function's
  // error text be assigned without a test, as with readStoreOptions.
  void operator=(const QString& text) {
    if (m_text.isEmpty()) {
      m_text = text;
    }
  }

 private:
  QString m_text;
};

// The three texts go in with one arg call, which fills the places in a single pass: a value typed
// as "%3" is shown as typed and not replaced.
QString badValue(const QString& what, const QString& value, const QString& expected) {
  return QStringLiteral("%1: '%2' is not %3").arg(what, value, expected);
}

// A number in any form the window's fields take, within [lowest, highest].
std::optional<int32_t> fieldNumberIn(const QString& text, int32_t lowest, int32_t highest) {
  // Unreadable text and a number out of range give the same empty result, so the caller's message
  // has to state the range.
  const FieldNumber number = parseFieldNumber(text);
  if (!number.ok || number.value < lowest || number.value > highest) {
    return std::nullopt;
  }
  return number.value;
}

// QChar::isDigit would also take the digits of other scripts.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Plain decimal digits and nothing else.
std::optional<int64_t> wholeNumberIn(const QString& text, int64_t lowest, int64_t highest) {
  // The length is tested before the conversion: 12 digits fit an int64_t with room to spare, so
  // toLongLong cannot overflow. Leading zeros pass, "0055" giving 55, while a sign, a blank or a
  // decimal point is refused.
  if (text.isEmpty() || text.size() > 12 || !std::all_of(text.begin(), text.end(), isAsciiDigit)) {
    return std::nullopt;
  }
  const int64_t value = text.toLongLong();
  if (value < lowest || value > highest) {
    return std::nullopt;
  }
  return value;
}

// A number is tried first, then a comma-separated list of bit names. Both "5" and "d0,d2" give 5:
// d0 is at index 0 and sets 1, d2 is at index 2 and sets 4.
std::optional<uint8_t> modeBits(const QString& text) {
  if (const auto number = fieldNumberIn(text, 0, 15)) {
    return static_cast<uint8_t>(*number);
  }
  // The position in this list is the bit number, so the order must not change.
  const QStringList names = {QStringLiteral("d0"), QStringLiteral("d1"), QStringLiteral("d2"),
                             QStringLiteral("d3")};
  uint8_t bits = 0;
  // An empty part, as in "d0,", is not in the list and refuses the whole text. A name given twice
  // sets its bit once.
  for (const QString& name : text.split(QLatin1Char(','))) {
    const qsizetype bit = names.indexOf(name.trimmed().toLower());
    if (bit < 0) {
      return std::nullopt;
    }
    bits |= static_cast<uint8_t>(1u << bit);
  }
  return bits;
}

// The options every parser here knows.
struct Standard {
  // This one option goes into the program's parser and into a command's parser alike, so --help
  // works on either side of the command word; version is added to the program's parser alone.
  QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                          QStringLiteral("Shows this help and ends.")};
  QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                             QStringLiteral("Shows the version and ends.")};
};

// Reads a set option's text into target with read; a text that read turns
// down is the mistake, saying what was expected.
// A plain decimal with an optional minus sign; a crystal's error is tens of
// ppm, so a thousand is a mistake.
std::optional<double> referencePpmIn(const QString& text) {
  constexpr double kLargestPpm = 1000;
  // The sign is taken off before the parse and put back after the range test, so one bound serves
  // both directions: "-23.5" is read as 23.5, found within 1000 and returned as -23.5.
  const bool negative = text.startsWith(QLatin1Char('-'));
  const std::optional<double> ppm = parsePlainDecimal(negative ? text.mid(1) : text);
  if (!ppm || *ppm > kLargestPpm) {
    return std::nullopt;
  }
  return negative ? -*ppm : *ppm;
}

// Declared ahead because readNominalLimits uses it before its definition below.
template <typename Target, typename Read>
void readOption(const QCommandLineParser& parser, const QString& name, Read read,
                const QString& expected, Target& target, Mistake& mistake);

// --nominal-hz F --tolerance-ppm P: the band F x (1 -/+ P / 1e6), a second
// way to give what --min-hz and --max-hz give.
void readNominalLimits(const QCommandLineParser& parser, Limits& limits, Mistake& mistake) {
  const QString nominalName = QStringLiteral("nominal-hz");
  const QString toleranceName = QStringLiteral("tolerance-ppm");
  if (!parser.isSet(nominalName) && !parser.isSet(toleranceName)) {
    return;
  }
  // The case where neither is set has returned above, so this is the case of one without the
  // other.
  if (!parser.isSet(nominalName) || !parser.isSet(toleranceName)) {
    mistake = QStringLiteral("--nominal-hz and --tolerance-ppm go together");
    return;
  }
  // Relies on readMeasureOptions having read --min-hz and --max-hz already. Were this called
  // earlier, the limits would still be empty and mixing the two ways would go unnoticed.
  if (limits.any()) {
    mistake = QStringLiteral(
        "--nominal-hz and --tolerance-ppm give the limits --min-hz and "
        "--max-hz give: use one way");
    return;
  }
  double nominal = 0;
  double tolerance = 0;
  readOption(parser, nominalName, parsePlainDecimal,
             QStringLiteral("a frequency in Hz, such as 2000"), nominal, mistake);
  readOption(parser, toleranceName, parsePlainDecimal,
             QStringLiteral("parts per million, such as 100"), tolerance, mistake);
  constexpr double kPerMillion = 1e-6;
  // A nominal 2000 Hz with 100 ppm is 0.2 Hz either side, so 1999.8 to 2000.2 Hz. A value that was
  // turned down is still 0 here and gives a meaningless band, but the recorded mistake then keeps
  // the request from being returned.
  limits.minimumHertz = nominal * (1 - tolerance * kPerMillion);
  limits.maximumHertz = nominal * (1 + tolerance * kPerMillion);
}

// An option that is not set leaves target alone, so the request's initial value acts as the
// default. A refused text leaves it alone too and records the mistake. read takes the text and
// returns an optional; target may itself be an optional or a plain value.
template <typename Target, typename Read>
void readOption(const QCommandLineParser& parser, const QString& name, Read read,
                const QString& expected, Target& target, Mistake& mistake) {
  if (!parser.isSet(name)) {
    return;
  }
  const QString text = parser.value(name);
  if (const auto value = read(text)) {
    target = *value;
  } else {
    mistake = badValue(QStringLiteral("--") + name, text, expected);
  }
}

// The range is checked against the constants, while the message in readGate and the help text
// spell out 1 to 655, so they have to change together.
std::optional<int64_t> gateIn(const QString& text) {
  return wholeNumberIn(text, kShortestGateMilliseconds, kLongestGateMilliseconds);
}

void readGate(const QCommandLineParser& parser, MeasureRequest& measure, Mistake& mistake) {
  // Tested before the number is read, because gateIn would refuse the word. With no --gate the
  // value is empty, so control goes on to readOption, which does nothing.
  if (parser.value(QStringLiteral("gate")) == QStringLiteral("auto")) {
    measure.autoGate = true;
    return;
  }
  readOption(parser, QStringLiteral("gate"), gateIn,
             QStringLiteral("a time from 1 to 655 ms, or auto"), measure.gateMilliseconds, mistake);
}

void readMeasureOptions(const QCommandLineParser& parser, MeasureRequest& measure,
                        Mistake& mistake) {
  // readOption hands its reader the text alone, so the lambda supplies the range. 0 is inside it,
  // as it asks for readings without end.
  readOption(
      parser, QStringLiteral("count"),
      [](const QString& text) { return wholeNumberIn(text, 0, kMostReadings); },
      QStringLiteral("a number of readings, 0 for no end"), measure.count, mistake);
  readOption(
      parser, QStringLiteral("interval"),
      [](const QString& text) { return wholeNumberIn(text, 0, kLargestInterval); },
      QStringLiteral("a time in milliseconds up to a day"), measure.intervalMilliseconds, mistake);
  readOption(parser, QStringLiteral("format"), readingFormatNamed,
             QStringLiteral("text, csv or jsonl"), measure.format, mistake);
  readGate(parser, measure, mistake);
  // An optional keeps "not given" apart from 0: the help names two defaults for the missing
  // option, depending on whether there are limits.
  std::optional<int64_t> maxTimeouts;
  readOption(
      parser, QStringLiteral("max-timeouts"),
      [](const QString& text) { return wholeNumberIn(text, 0, kMostReadings); },
      QStringLiteral("a number of readings"), maxTimeouts, mistake);
  measure.maxTimeouts = maxTimeouts;
  readOption(parser, QStringLiteral("reference-ppm"), referencePpmIn,
             QStringLiteral("parts per million from -1000 to 1000, such as -23.5"),
             measure.referencePpm, mistake);
  const QString hertz = QStringLiteral("a frequency in Hz, such as 1999.5");
  readOption(parser, QStringLiteral("min-hz"), parsePlainDecimal, hertz,
             measure.limits.minimumHertz, mistake);
  readOption(parser, QStringLiteral("max-hz"), parsePlainDecimal, hertz,
             measure.limits.maximumHertz, mistake);
  // isSet is asked first because value gives an empty text both for a missing option and for
  // --output "". The first means standard output, the second is a mistake.
  if (parser.isSet(QStringLiteral("output"))) {
    measure.outputPath = parser.value(QStringLiteral("output"));
    if (measure.outputPath.isEmpty()) {
      mistake = QStringLiteral("--output needs a file name");
    }
  }
  // Tested only when both are given, as one limit alone is allowed. Equal limits pass, which asks
  // for exactly one frequency. The nominal band is not set yet, so the message can name the two
  // options typed.
  if (measure.limits.minimumHertz && measure.limits.maximumHertz &&
      *measure.limits.minimumHertz > *measure.limits.maximumHertz) {
    mistake = QStringLiteral("--min-hz is above --max-hz");
  }
  readNominalLimits(parser, measure.limits, mistake);
}

// The names have to match the strings used by the read functions: QCommandLineParser merely warns
// when asked about an option it does not have, and treats it as not set. The defaults in these
// texts are not given to the parser; an option left out leaves the request's initial value in
// place, so a changed default has to be changed in the help as well.
void addMeasureOptions(QCommandLineParser& parser) {
  parser.addOptions({
      {QStringLiteral("count"), QStringLiteral("Readings to take, 0 for no end (default 1)."),
       QStringLiteral("N")},
      {QStringLiteral("interval"),
       QStringLiteral("Milliseconds from the start of one reading to the next (default 200)."),
       QStringLiteral("MS")},
      {QStringLiteral("gate"),
       QStringLiteral("How long each reading holds the gate open, 1 to 655 ms (default 55, as "
                      "the window): one reference count (10 us) of the gate is the resolution. "
                      "auto: the longest gate the counters allow at the frequency a first 55 ms "
                      "reading gives. A gate too long for that frequency is shortened, with a "
                      "message."),
       QStringLiteral("MS|auto")},
      {QStringLiteral("format"),
       QStringLiteral("text, csv or jsonl (JSON Lines, one object a line; json is the same) "
                      "(default text)."),
       QStringLiteral("FORMAT")},
      {QStringLiteral("output"),
       QStringLiteral("Writes the readings to FILE (a regular file, /dev/null, or - for "
                      "standard output) instead of standard output; an existing FILE is "
                      "replaced once the module has answered. The statistics go to standard "
                      "output in text, to standard error in csv (key,value) and jsonl (one "
                      "object)."),
       QStringLiteral("FILE")},
      {QStringLiteral("min-hz"),
       QStringLiteral("Lowest frequency that passes, in Hz; a reading of exactly HZ passes."),
       QStringLiteral("HZ")},
      {QStringLiteral("max-hz"),
       QStringLiteral("Highest frequency that passes, in Hz; a reading of exactly HZ passes."),
       QStringLiteral("HZ")},
      {QStringLiteral("nominal-hz"),
       QStringLiteral("With --tolerance-ppm, limits as a nominal frequency in Hz and a "
                      "tolerance either side of it, instead of --min-hz and --max-hz."),
       QStringLiteral("HZ")},
      {QStringLiteral("tolerance-ppm"),
       QStringLiteral("With --nominal-hz, how far either side of it a reading passes, in parts "
                      "per million."),
       QStringLiteral("PPM")},
      {QStringLiteral("reference-ppm"),
       QStringLiteral("The module's reference crystal's error in ppm, positive when it runs "
                      "fast, from a calibration against a better standard: every frequency, "
                      "period and resolution is corrected by it (default 0)."),
       QStringLiteral("PPM")},
      {QStringLiteral("max-timeouts"),
       QStringLiteral("Readings that may time out before the run fails (default 0 with "
                      "limits; without, the run fails only when no reading gives a "
                      "frequency)."),
       QStringLiteral("N")},
  });
}

void addStatsOptions(QCommandLineParser& parser) {
  parser.addOption({QStringLiteral("format"),
                    QStringLiteral("text, csv (key,value) or json (one object), as measure "
                                   "prints them in each format (default text)."),
                    QStringLiteral("FORMAT")});
  // Without a value name the parser takes this as a switch, so readStatsOptions asks whether it is
  // set and reads no value.
  parser.addOption({QStringLiteral("allan"),
                    QStringLiteral("The Allan deviation at 1, 2, 4, ... readings' tau too.")});
}

void readStatsOptions(const QCommandLineParser& parser, StatsRequest& stats, Mistake& mistake) {
  stats.allanTable = parser.isSet(QStringLiteral("allan"));
  // The same reader as measure's --format, so a name accepted by one command is accepted by the
  // other.
  readOption(parser, QStringLiteral("format"), readingFormatNamed,
             QStringLiteral("text, csv or json"), stats.format, mistake);
}

// QCommandLineParser has no notion of a required option; that --serial is given is checked in
// readTestOptions.
void addTestOptions(QCommandLineParser& parser) {
  parser.addOptions({
      {QStringLiteral("serial"),
       QStringLiteral("The unit's serial number: printable text up to 64 characters; trailing "
                      "blanks and line ends from a scanner are trimmed. Required."),
       QStringLiteral("SN")},
      {QStringLiteral("operator"),
       QStringLiteral("Who tests, printable text up to 64 characters (default the login name, "
                      "which is recorded too)."),
       QStringLiteral("NAME")},
      {QStringLiteral("station"),
       QStringLiteral("The test station, printable text up to 64 characters (default the host "
                      "name)."),
       QStringLiteral("ID")},
      {QStringLiteral("work-order"),
       QStringLiteral("The work order or lot the unit is tested under, kept on its record: "
                      "printable text up to 64 characters (default none)."),
       QStringLiteral("WO")},
      {QStringLiteral("database"),
       QStringLiteral("The results store, sqlite:PATH (default DULO517_DATABASE, else the user's "
                      "data folder)."),
       QStringLiteral("ADDRESS")},
      {QStringLiteral("engineering"),
       QStringLiteral("An engineering run, marked so on its record, even of an approved plan: "
                      "kept out of yields, neither counted nor refused by the plan's "
                      "max_attempts.")},
  });
}

// A name the record keeps, trimmed, when the option is given: held to the
// rule of names (NameText.h).
QString nameOption(const QCommandLineParser& parser, const QString& option, Mistake& mistake) {
  // A missing option gives an empty name and no mistake, which leaves the default to whoever uses
  // the request.
  if (!parser.isSet(option)) {
    return {};
  }
  // Trimmed before the check, so the length limit applies to the text that is kept: " bench-1 " is
  // checked and returned as "bench-1". The name is returned even when it is refused, since the
  // mistake ends the parse later.
  QString name = parser.value(option).trimmed();
  if (const QString problem = nameProblem(QStringLiteral("--") + option, name, kLongestName);
      !problem.isEmpty()) {
    mistake = problem;
  }
  return name;
}

void readTestOptions(const QCommandLineParser& parser, TestRequest& test, Mistake& mistake) {
  if (!parser.isSet(QStringLiteral("serial"))) {
    mistake = QStringLiteral("test needs --serial SN");
  }
  // Unlike the names below, the serial goes into the request as typed: its blanks are not trimmed
  // and its characters are not checked here.
  test.serial = parser.value(QStringLiteral("serial"));
  test.operatorName = nameOption(parser, QStringLiteral("operator"), mistake);
  test.station = nameOption(parser, QStringLiteral("station"), mistake);
  test.workOrder = nameOption(parser, QStringLiteral("work-order"), mistake);
  // Empty when the option was left out; the default store is not chosen here.
  test.database = parser.value(QStringLiteral("database"));
  test.engineering = parser.isSet(QStringLiteral("engineering"));
}

void addPlotOptions(QCommandLineParser& parser) {
  parser.addOptions({
      {QStringLiteral("output"),
       QStringLiteral("The picture to write: FILE.png or FILE.svg, replaced whole or not at "
                      "all; - writes a PNG to standard output."),
       QStringLiteral("FILE")},
      {QStringLiteral("width"), QStringLiteral("Width in pixels, 480 to 10000 (default 1000)."),
       QStringLiteral("PIXELS")},
      {QStringLiteral("height"), QStringLiteral("Height in pixels, 300 to 10000 (default 600)."),
       QStringLiteral("PIXELS")},
      {QStringLiteral("histogram"),
       QStringLiteral("Draws how often each frequency came, with the limits, instead of the "
                      "trend.")},
  });
}

void readPlotOptions(const QCommandLineParser& parser, PlotRequest& plot, Mistake& mistake) {
  plot.outputPath = parser.value(QStringLiteral("output"));
  plot.histogram = parser.isSet(QStringLiteral("histogram"));
  // Here a missing option and an empty value are the same mistake, since plot, unlike measure, has
  // no output to fall back on.
  if (plot.outputPath.isEmpty()) {
    mistake = QStringLiteral("plot needs --output FILE.png or --output FILE.svg");
  }
  // Pairs each option with its own lower bound and the QSize setter it feeds, so the loop treats
  // width and height alike. The upper bound is common to both.
  const struct {
    QString name;
    int smallest;
    void (QSize::*set)(int);
  } sides[] = {{QStringLiteral("width"), kMinimumPlotSize.width(), &QSize::setWidth},
               {QStringLiteral("height"), kMinimumPlotSize.height(), &QSize::setHeight}};
  for (const auto& side : sides) {
    // A side not given keeps the value plot.size starts with, so one side can be changed alone.
    if (!parser.isSet(side.name)) {
      continue;
    }
    const QString text = parser.value(side.name);
    if (const auto pixels = wholeNumberIn(text, side.smallest, kLargestPlotSide)) {
      (plot.size.*side.set)(static_cast<int>(*pixels));
    } else {
      mistake = badValue(
          QStringLiteral("--") + side.name, text,
          QStringLiteral("a size from %1 to %2 pixels").arg(side.smallest).arg(kLargestPlotSide));
    }
  }
}

void addDacOptions(QCommandLineParser& parser) {
  parser.addOption({QStringLiteral("mv"),
                    QStringLiteral("The DAC's output in mV instead of a code."),
                    QStringLiteral("MV")});
}

// One command: what it is called, what its help says, the options it takes
// and the request it makes.
struct CommandInfo {
  // As typed: "status", "results show".
  const char* words;
  // The positional arguments it takes, if any.
  const char* argument;
  // Selects the case in readArguments and the option reader in parseCtlCommandLine. Both pass over
  // a value they do not list, so a new command with arguments or options has to be added there
  // too.
  CtlCommand command;
  // Which, for CtlCommand::Store; StoreCommand{} for the others.
  StoreCommand storeCommand;
  // Null for a command without options of its own; setUpCommandParser still gives it --help.
  void (*addOptions)(QCommandLineParser&);
  // UTF-8, for the program's list of commands and the command's own help:
  // a no-break space keeps a value with its unit.
  const char* summary;
  // Its own help's text instead, when the summary says too little.
  const char* description = nullptr;
};

// The program's commands, in the order its help lists them.
const CommandInfo kCommands[] = {
    {"find", nullptr, CtlCommand::Find, StoreCommand{}, nullptr,
     "Searches the bus for the module: prints each address whose register 0 reads 40 to 43, "
     "one per line. Exit status 1 when none answers."},
    {"status", nullptr, CtlCommand::Status, StoreCommand{}, nullptr,
     "Reads the module's control byte once and prints it; says what it means on standard "
     "error. Exit status 1 when it is no control byte (40 to 43)."},
    {"mode", "BITS", CtlCommand::Mode, StoreCommand{}, nullptr,
     "Writes the working mode: 0 to 15, or the names of the bits to set, such as d0,d2 (d0 "
     "WE-RE, d1 AE, d2 4.7M/1M, d3 100\u00a0nF)."},
    {"dac", "CODE", CtlCommand::Dac, StoreCommand{}, addDacOptions,
     "Sets the DAC to a code from 0 to 4095, or with --mv to an output from -2048 to 2047 mV."},
    {"reset", nullptr, CtlCommand::Reset, StoreCommand{}, nullptr,
     "Puts the outputs back to rest: working mode 0, then the DAC at 2048 (0 mV)."},
    {"measure", nullptr, CtlCommand::Measure, StoreCommand{}, addMeasureOptions,
     "Sets the counters up and measures the converter's frequency as the window's tick does, "
     "with statistics at the end. Ctrl+C ends it after the reading in progress. Exit status 1 "
     "when a reading failed the limits or too many timed out."},
    {"plot", "LOG", CtlCommand::Plot, StoreCommand{}, addPlotOptions,
     "Draws a log that measure wrote (CSV or JSON Lines; - for standard input) as a trend "
     "chart, or with --histogram as the distribution of the frequency, PNG or SVG."},
    {"stats", "LOG", CtlCommand::Stats, StoreCommand{}, addStatsOptions,
     "Prints the statistics of a log that measure wrote (CSV or JSON Lines; - for standard "
     "input), as measure printed them at the end of its run."},
    {"plan", "check PLAN", CtlCommand::PlanCheck, StoreCommand{}, nullptr,
     "Reads a test plan and prints it resolved, each step and each measurement with its limits "
     "and unit, and its SHA-256. Exit status 2 with the line and column of a mistake."},
    {"plan approve", "PLAN", CtlCommand::Store, StoreCommand::Approve, addApproveOptions,
     "Records the plan as approved in the results store.",
     "Records the plan file's name, version and SHA-256 as approved in the results store; runs "
     "of any other plan text are engineering runs. A name and version are bound to one text: "
     "another is refused (raise the version)."},
    {"plan approvals", nullptr, CtlCommand::Store, StoreCommand::Approvals, addApprovalsOptions,
     "Lists the plans approved in the results store, revoked or not.",
     "Lists the plans approved in the results store: name, version, SHA-256, who approved it, "
     "the login and when, and who revoked it, when and why."},
    {"plan revoke", "NAME VERSION", CtlCommand::Store, StoreCommand::Revoke, addRevokeOptions,
     "Records the approval of that plan as revoked.",
     "Records the approval of the plan of that name and version as revoked, with who, the "
     "login, the time and the reason; its runs from then on are engineering runs."},
    {"test", "PLAN", CtlCommand::Test, StoreCommand{}, addTestOptions,
     "Tests one unit with a plan and keeps its record in the results store: one line a "
     "measurement, then the verdict. Exit status 0 PASS, 1 FAIL, 2 ERROR, 130 after Ctrl+C."},
    {"results", nullptr, CtlCommand::Store, StoreCommand::List, addListOptions,
     "Lists the runs in the results store, newest first, with the filters given.",
     "Lists the runs in the results store, newest first, with the filters given. Exit status 1 "
     "when none matches. 'results show RUN' prints one run whole; 'results export' prints the "
     "runs' measurements as CSV; 'results summary' a lot's yields."},
    {"results show", "RUN", CtlCommand::Store, StoreCommand::Show, addShowOptions,
     "Prints one run whole, with each measurement and each step.",
     "Prints one run whole: its plan, bench, times, outcome, each measurement with its limits and "
     "each step. RUN is the run's id or a unique start of it (4 characters at least)."},
    {"results export", nullptr, CtlCommand::Store, StoreCommand::Export, addExportOptions,
     "Prints the measurements of the runs the filters take as CSV.",
     "Prints one CSV line a measurement of the runs the filters take, newest run first, for a "
     "spreadsheet or an SPC tool. Exit status 1 when no run matches."},
    {"results summary", nullptr, CtlCommand::Store, StoreCommand::Summary, addSummaryOptions,
     "Prints a lot's figures as its report shows them.",
     "Prints a lot's figures as its report shows them (report --since): units tested in the "
     "span (a unit belongs to the span of its first run), first-pass and final yields, units "
     "without a verdict, retests of units tested before, the first failing measurements, and "
     "each measurement's spread and Cpk with its n. Needs --since."},
    {"results init", nullptr, CtlCommand::Store, StoreCommand::Init, addDatabaseOptions,
     "Makes the results store's tables, if it has none, and checks their version.",
     "Makes the results store's tables, if it has none, and checks their version: for a "
     "PostgreSQL database whose benches may only insert and select, run once by its owner."},
    {"results sync", nullptr, CtlCommand::Store, StoreCommand::Sync, addDatabaseOptions,
     "Uploads the runs spooled while the results store could not be reached.",
     "Uploads the runs spooled while the results store could not be reached to it, once; a "
     "file is removed only when its run is committed. Runs meant for another store wait for a "
     "sync with that one; a file the program did not write is moved aside to "
     "spool-quarantine/. Exit status 2 when some are left or moved aside."},
    {"report", "RUN", CtlCommand::Store, StoreCommand::Report, addReportOptions,
     "Writes a run's certificate as a PDF; with --since instead of RUN, a lot's report.",
     "Issues the run's certificate as a PDF, its issue numbered and recorded in the results "
     "store: the issuer and test location (site.ini), the plan and who approved it, the unit, "
     "the bench, the verdict and its decision rule, each measurement with its uncertainty and "
     "limits, a sweep's curve and points, earlier runs of the serial, and a block to sign; a "
     "run without a verdict gets a test record instead. With --since instead of RUN, a lot's "
     "report: units tested (a unit belongs to the span of its first run), first-pass and final "
     "yields, units without a verdict and retests apart, a Pareto of first failing "
     "measurements, and each measurement's spread and Cpk with its n over each unit's first "
     "PASS or FAIL run."},
};

// A null text gives an empty list, so the size can serve as the number of arguments wanted:
// nullptr gives 0 and "NAME VERSION" gives 2. "check PLAN" gives 2 as well, because check is read
// as an argument of plan.
QStringList wordsOf(const char* text) {
  return text == nullptr ? QStringList() : QString::fromLatin1(text).split(QLatin1Char(' '));
}

// The command the arguments start with: of the commands whose words they
// start with, the one of the most words ("results show", not "results").
const CommandInfo* commandFor(const QStringList& arguments) {
  const CommandInfo* found = nullptr;
  for (const CommandInfo& info : kCommands) {
    const QStringList words = wordsOf(info.words);
    // mid returns a shorter list when there are fewer arguments than words, and the comparison
    // then fails. For "results show 1a2b" both "results" and "results show" match, and the longer
    // one wins whatever the table's order; "plan check FILE" matches "plan" alone.
    if (arguments.mid(0, words.size()) == words &&
        (found == nullptr || words.size() > wordsOf(found->words).size())) {
      found = &info;
    }
  }
  return found;
}

// The row of "plan" with the argument "check PLAN" gives "plan check PLAN", so the list of
// commands shows the action although it is not among the row's words.
QString usageOf(const CommandInfo& info) {
  return QLatin1String(info.words) +
         (info.argument == nullptr ? QString() : QLatin1Char(' ') + info.argument);
}

QList<CommandSummary> commandSummaries() {
  QList<CommandSummary> commands;
  for (const CommandInfo& info : kCommands) {
    commands.append({usageOf(info), QString::fromUtf8(info.summary)});
  }
  return commands;
}

// The parser of a command's own options and arguments.
void setUpCommandParser(QCommandLineParser& parser, const CommandInfo& info,
                        const QCommandLineOption& help) {
  parser.addOption(help);
  // Parsing and help both go through this function, so a command's help shows the options its
  // parser accepts.
  if (info.addOptions != nullptr) {
    info.addOptions(parser);
  }
  // These names serve the help's usage line only. QCommandLineParser does not check how many
  // positional arguments were given; parseCtlCommandLine counts them.
  for (const QString& name : wordsOf(info.argument)) {
    parser.addPositionalArgument(name, QString());
  }
}

QString helpOf(const CommandInfo& info, const QString& programName,
               const QCommandLineOption& help) {
  // Built anew from the table row, since planHelp also needs the help of commands that were not
  // typed.
  QCommandLineParser parser;
  setUpCommandParser(parser, info, help);
  return helpTextOf(
      parser, programName + QLatin1Char(' ') + QLatin1String(info.words),
      QString::fromUtf8(info.description != nullptr ? info.description : info.summary));
}

// plan's help: its actions are one command, check having no options, so
// each action's help in turn.
QString planHelp(const QString& programName, const QCommandLineOption& help) {
  QStringList helps;
  for (const CommandInfo& info : kCommands) {
    // Compares the first word, so "plan" itself and "plan approve", "plan approvals" and "plan
    // revoke" are taken, in the table's order.
    if (wordsOf(info.words).first() == QLatin1String("plan")) {
      helps.append(helpOf(info, programName, help));
    }
  }
  return helps.join(QLatin1Char('\n'));
}

// The command's arguments, when it takes any, into the request.
void readArguments(const CommandInfo& info, const QStringList& arguments, CtlRequest& request,
                   Mistake& mistake) {
  // The list must not be empty. parseCtlCommandLine calls this only when the command wants
  // arguments and exactly that many were given, which the uses of last below rely on too.
  const QString& argument = arguments.first();
  switch (info.command) {
    case CtlCommand::Mode:
      if (const auto bits = modeBits(argument)) {
        request.modeByte = *bits;
      } else {
        mistake = badValue(QStringLiteral("mode"), argument,
                           QStringLiteral("0 to 15 or bit names such as d0,d2"));
      }
      break;
    case CtlCommand::Dac:
      if (const auto code = fieldNumberIn(argument, 0, dulo517::kDacMaximum)) {
        // The range test comes before the cast, so a larger number is refused and not cut down to
        // 16 bits.
        request.dacCode = static_cast<uint16_t>(*code);
      } else {
        mistake =
            badValue(QStringLiteral("dac"), argument, QStringLiteral("a code from 0 to 4095"));
      }
      break;
    case CtlCommand::Plot:
      request.plot.logPath = argument;
      break;
    case CtlCommand::Stats:
      request.stats.logPath = argument;
      break;
    case CtlCommand::PlanCheck:
      // The row of "plan" also matches when the next word is no known action: "plan chekc FILE"
      // arrives here with two arguments, and the message lists the actions. The command's own name
      // is thus checked as if it were a value.
      if (argument != QLatin1String("check")) {
        mistake = badValue(QStringLiteral("plan"), argument,
                           QStringLiteral("an action: check, approve, approvals or revoke"));
      }
      // The count was checked to be two, so the last argument is the file after "check".
      request.planPath = arguments.last();
      break;
    case CtlCommand::Test:
      request.test.planPath = argument;
      break;
    // Split by the number of arguments and not by storeCommand, so a new store command with two
    // arguments would have them stored as a plan's name and version.
    case CtlCommand::Store:
      // A run or a plan file; or a plan's name and version.
      if (arguments.size() == 2) {
        request.store.planName = argument;
        request.store.planVersion = arguments.last();
      } else {
        // The one argument goes into both fields; the store command tells which of them applies:
        // "results show" and "report" name a run, "plan approve" a plan file.
        request.store.runId = argument;
        request.store.planPath = argument;
      }
      break;
    default:
      break;
  }
}

void readMillivolts(const QString& text, CtlRequest& request, Mistake& mistake) {
  // One code is one millivolt, with code 2048 at 0 mV: -2048 mV becomes code 0, 0 mV becomes 2048
  // and 2047 mV becomes 4095. The range is derived from the two constants, so the sum fits the
  // DAC's codes and the cast loses nothing.
  const int32_t lowest = -dulo517::kDacZeroVolt;
  const int32_t highest = dulo517::kDacMaximum - dulo517::kDacZeroVolt;
  if (const auto millivolts = fieldNumberIn(text, lowest, highest)) {
    request.dacCode = static_cast<uint16_t>(*millivolts + dulo517::kDacZeroVolt);
  } else {
    mistake =
        badValue(QStringLiteral("--mv"), text, QStringLiteral("an output from -2048 to 2047 mV"));
  }
}

// A negative number where dac wants its code is that code, to be refused as
// one, not an option named by its digits.
QStringList commandArgumentsOf(const CommandInfo& info, QStringList arguments) {
  if (info.command != CtlCommand::Dac) {
    return arguments;
  }
  for (qsizetype index = 0; index < arguments.size(); ++index) {
    const QString& argument = arguments[index];
    // The value of --mv may rightly be negative. In "--mv -5" the number belongs to the option,
    // and a "--" put before it would be taken as the value.
    const bool valueOfMv = index > 0 && arguments[index - 1] == QStringLiteral("--mv");
    // The second character must be a digit, so -h and --mv stay options.
    if (argument.size() > 1 && argument[0] == QLatin1Char('-') && isAsciiDigit(argument[1]) &&
        !valueOfMv) {
      // After "--" the parser takes what follows as positional: "dac -5" then reaches
      // readArguments, which says that '-5' is not a code from 0 to 4095. One insertion is enough,
      // and the loop has to end here because argument refers into the list just changed.
      arguments.insert(index, QStringLiteral("--"));
      break;
    }
  }
  return arguments;
}

// An option of the program's own given after the command, which the
// command's parser does not know: said so, with where it goes.
std::optional<QString> misplacedOption(const QCommandLineParser& command,
                                       const QCommandLineOption& address,
                                       const CtlProgram& program) {
  for (const QString& name : command.unknownOptionNames()) {
    // Holds the program's options and nothing else, so an empty list of unknown names after the
    // parse means that this name is one of them. For "status --address 240" that is the case with
    // "address".
    QCommandLineParser programOptions;
    programOptions.addOption(address);
    program.addOptions(programOptions);
    // An option that wants a value is known all the same.
    programOptions.parse({QString(), QStringLiteral("--") + name});
    if (programOptions.unknownOptionNames().isEmpty()) {
      return QStringLiteral(
                 "--%1 is an option of the program, not of the command: give it "
                 "before the command")
          .arg(name);
    }
  }
  // The caller then falls back on the command parser's own error text.
  return std::nullopt;
}

}  // namespace

// The result holds either a request with status 0 or no request and the status to end with: 0
// after help or version, otherwise what reportCommandLineError returned. A request is handed out
// only when no mistake was recorded.
CtlParse parseCtlCommandLine(const QStringList& arguments, const CtlProgram& program) {
  const QString programName =
      arguments.isEmpty() ? QStringLiteral("dulo517ctl") : QFileInfo(arguments.first()).fileName();
  const auto fail = [&](const QString& message) {
    return CtlParse{std::nullopt, reportCommandLineError(programName, message)};
  };
  const auto done = [](const QString& text) {
    printText(stdout, text);
    return CtlParse{std::nullopt, 0};
  };

  Standard standard;
  QCommandLineParser parser;
  // Makes the first parser stop at the command word. Otherwise "measure --count 5" would fail
  // here, as --count is known to the command's parser alone.
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
  parser.addOption(standard.help);
  parser.addOption(standard.version);
  const QCommandLineOption address(
      QStringLiteral("address"),
      QStringLiteral("The address to talk to the module at, 0 to 255, in any form the window's "
                     "address field takes (240, $F0, 0xF0). Without it, the address the window "
                     "uses."),
      QStringLiteral("N"));
  parser.addOption(address);
  // Has to come before the parse and before the help is made, so that the program's extra options
  // are both accepted and listed.
  program.addOptions(parser);
  parser.addPositionalArgument(QStringLiteral("COMMAND"),
                               QStringLiteral("What to do: one of the commands above."),
                               QStringLiteral("COMMAND [options]"));
  // parse is used and not process, which would print errors and end the program itself.
  if (!parser.parse(arguments)) {
    return fail(parser.errorText());
  }
  // Help and version are answered before the command is looked for, so neither needs one.
  if (parser.isSet(standard.help)) {
    return done(helpTextOf(parser, programName, program.description, commandSummaries()));
  }
  if (parser.isSet(standard.version)) {
    return done(versionText(programName) + QLatin1Char('\n'));
  }
  const QStringList rest = parser.positionalArguments();
  if (rest.isEmpty()) {
    return fail(QStringLiteral("no command given"));
  }
  const CommandInfo* info = commandFor(rest);
  if (info == nullptr) {
    return fail(QStringLiteral("unknown command '%1'").arg(rest.first()));
  }

  CtlRequest request;
  request.command = info->command;
  request.store.command = info->storeCommand;
  Mistake mistake;
  // Without the option request.address is left as it starts, which is how a missing address
  // differs from any number given. "$F0" and "240" both give 240.
  if (parser.isSet(address)) {
    const QString text = parser.value(address);
    const auto base = fieldNumberIn(text, 0, 255);
    if (base) {
      request.address = static_cast<uint8_t>(*base);
    } else {
      mistake =
          badValue(QStringLiteral("--address"), text, QStringLiteral("an address from 0 to 255"));
    }
  }
  // Needs the parsed options, hence its place after the parse. An error here or in --address does
  // not end the parse yet, so "status --help" still prints its help.
  if (const QString error = program.applyOptions(parser); !error.isEmpty()) {
    mistake = error;
  }
  // Having this function set is what marks the program as simulated; readStoreOptions is told so
  // by the same test further down.
  if (program.simulatedUnit) {
    request.simulated = true;
    request.simulatedUnit = program.simulatedUnit(parser);
  }

  QCommandLineParser command;
  setUpCommandParser(command, *info, standard.help);
  const qsizetype wordCount = wordsOf(info->words).size();
  const QString usageName = programName + QLatin1Char(' ') + QLatin1String(info->words);
  // The parser skips the first entry as the program's name, so usageName fills that place. The
  // command's words are cut off: for "results show 1a2b" two go and "1a2b" is left as the
  // argument.
  if (!command.parse(QStringList{usageName} + commandArgumentsOf(*info, rest.mid(wordCount)))) {
    return fail(misplacedOption(command, address, program).value_or(command.errorText()));
  }
  // Asked before the arguments are counted, so "dac --help" does not complain about a missing
  // CODE.
  if (command.isSet(standard.help)) {
    return done(info->command == CtlCommand::PlanCheck ? planHelp(programName, standard.help)
                                                       : helpOf(*info, programName, standard.help));
  }
  const QStringList commandArguments = command.positionalArguments();
  // dac --mv and report --since take none.
  const bool byMillivolts = info->command == CtlCommand::Dac && command.isSet(QStringLiteral("mv"));
  // storeCommand has a meaning for store rows alone, so the command is tested with it. isSet comes
  // last, because the parser warns when asked about an option it was not given.
  const bool lotReport = info->storeCommand == StoreCommand::Report &&
                         info->command == CtlCommand::Store &&
                         command.isSet(QStringLiteral("since"));
  // With --mv or --since any positional argument is one too many: "dac 100 --mv 5" is refused with
  // '100' as unexpected.
  const qsizetype wanted = byMillivolts || lotReport ? 0 : wordsOf(info->argument).size();
  // There are more arguments than wanted, so the index wanted is valid and names the first surplus
  // one.
  if (commandArguments.size() > wanted) {
    mistake = QStringLiteral("unexpected argument '%1'").arg(commandArguments.at(wanted));
  } else if (commandArguments.size() < wanted) {
    mistake = QStringLiteral("%1 needs %2")
                  .arg(QLatin1String(info->words), QLatin1String(info->argument));
  } else if (wanted > 0) {
    readArguments(*info, commandArguments, request, mistake);
  }
  // Kept apart from readArguments, which is not called here because --mv takes the place of CODE.
  if (byMillivolts) {
    readMillivolts(command.value(QStringLiteral("mv")), request, mistake);
  }
  // The options are read even after a mistake, whose text stays the one reported. Each reader asks
  // for options its own command declares, so the branches have to match the addOptions column of
  // kCommands.
  if (info->command == CtlCommand::Measure) {
    readMeasureOptions(command, request.measure, mistake);
  } else if (info->command == CtlCommand::Plot) {
    readPlotOptions(command, request.plot, mistake);
  } else if (info->command == CtlCommand::Stats) {
    readStatsOptions(command, request.stats, mistake);
  } else if (info->command == CtlCommand::Test) {
    readTestOptions(command, request.test, mistake);
  } else if (info->command == CtlCommand::Store) {
    mistake = readStoreOptions(command, request.store, program.simulatedUnit != nullptr);
  }
  // The one place where collected mistakes end the parse; a step that records one has to come
  // before it.
  if (mistake.any()) {
    return fail(mistake.text());
  }
  return {request, 0};
}
