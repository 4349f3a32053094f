// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include <QFileInfo>

#include <cstdio>
#include "DisplayCheck.h"
#include "HelpText.h"
#include "MessageText.h"

namespace {

// The options QGuiApplication, QApplication and the xcb platform take from
// the command line and remove before the program sees it. Values may follow
// with a blank or with "=".
const char* const kQtOptionsWithValue[] = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "geometry",
    "qwindowicon",
    "icon",
    "qwindowtitle",
    "title",
    "session",
    "display",
    "name",
    "visual",
    "style",
    "stylesheet",
    "qmljsdebugger",
};
// These stand alone, so they are registered without a value name. Were one listed among those with
// a value, the parser would swallow the argument after it.
const char* const kQtFlags[] = {"reverse", "widgetcount", "nograb",
                                "dograb",  "sync",        "testability"};

// Registering an option is what makes the parser accept it; the flag only keeps it off the help
// text. The option is taken by value because the flag is set on this copy.
void addHidden(QCommandLineParser& parser, QCommandLineOption option) {
  option.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(option);
}

// Shared by addPortOption() and applyPortOption(), so that the option added and the option looked
// up cannot drift apart.
const QString kPortOption = QStringLiteral("port");

}  // namespace

QStringList argumentList(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) {
    arguments << QString::fromLocal8Bit(argv[i]);
  }
  return arguments;
}

// Members are initialised in the order the class declares them, so m_arguments must stay declared
// before m_programName, which reads it. A first argument of "/usr/bin/tester" gives the name
// "tester"; an empty argument list gives the fixed name instead.
CommandLine::CommandLine(int argc, char* argv[], const QString& description)
    : m_arguments(argumentList(argc, argv)),
      m_programName(m_arguments.isEmpty() ? QStringLiteral("dulo517")
                                          : QFileInfo(m_arguments.first()).fileName()),
      m_description(description +
                    QStringLiteral("\n\nQt's own options, such as -platform and -style, are "
                                   "passed on to Qt.")),
      m_help({QStringLiteral("h"), QStringLiteral("help")},
             QStringLiteral("Shows this help and ends.")),
      m_version({QStringLiteral("v"), QStringLiteral("version")},
                QStringLiteral("Shows the version and ends.")) {
  // Qt's options are single-dash words (-platform offscreen), not bundles of
  // one-letter options.
  m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  m_parser.addOption(m_help);
  m_parser.addOption(m_version);
  // These names are taken from here on: the parser refuses a second option of the same name, so a
  // program cannot add its own "name", "title" or "style".
  for (const char* name : kQtOptionsWithValue) {
    // The non-empty value name is what tells the parser that a value follows; the word itself is
    // not shown, as the option is hidden.
    addHidden(m_parser,
              QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
  }
  for (const char* name : kQtFlags) {
    addHidden(m_parser, QCommandLineOption(QString::fromLatin1(name)));
  }
}

// Errors come before help and version: "--help --bogus" fails with 2 and prints no help. With both
// --help and --version given, the help wins and the version is not printed.
std::optional<int> CommandLine::parse() {
  // The parser's parse() only reports a failure, whereas its process() would print and exit by
  // itself and needs an application object.
  if (!m_parser.parse(m_arguments)) {
    return fail(m_parser.errorText());
  }
  if (m_parser.isSet(m_help)) {
    printText(stdout, helpTextOf(m_parser, m_programName, m_description));
    return 0;
  }
  if (m_parser.isSet(m_version)) {
    printText(stdout, versionText(m_programName) + QLatin1Char('\n'));
    return 0;
  }
  // Neither program takes anything but options.
  const QStringList extra = m_parser.positionalArguments();
  if (!extra.isEmpty()) {
    return fail(QStringLiteral("unexpected argument '%1'").arg(extra.first()));
  }
  return std::nullopt;
}

std::optional<int> CommandLine::checkDisplay() const {
  // The value is empty when -platform was not given, and displayProblem() then turns to the
  // environment. The parser has values only once parse() has run.
  const QString problem = displayProblem(m_parser.value(QStringLiteral("platform")), m_programName);
  if (problem.isEmpty()) {
    return std::nullopt;
  }
  return reportProgramError(m_programName, problem);
}

int CommandLine::fail(const QString& message) const {
  return reportCommandLineError(m_programName, message);
}

// Qt's error texts end with a full stop, which would clash with the "; see" that follows: "Unknown
// option 'foo'." becomes "tester: Unknown option 'foo'; see tester --help".
int reportCommandLineError(const QString& programName, const QString& message) {
  QString line = escapedForMessage(message.trimmed());
  if (line.endsWith(QLatin1Char('.'))) {
    line.chop(1);
  }
  // Both texts go into one arg() call, which replaces in a single pass, so a "%1" quoted in the
  // message stays as it is.
  printText(stderr, QStringLiteral("%1: %2; see %1 --help\n").arg(programName, line));
  return kCommandLineErrorStatus;
}

int reportProgramError(const QString& programName, const QString& message) {
  printText(stderr,
            programName + QStringLiteral(": ") + escapedForMessage(message) + QLatin1Char('\n'));
  return kCommandLineErrorStatus;
}

void printText(std::FILE* stream, const QString& text) {
  // fputs() stops at the first NUL, so text after one would be lost; messages that went through
  // escapedForMessage() hold none.
  std::fputs(text.toLocal8Bit().constData(), stream);
  std::fflush(stream);
}

void addPortOption(QCommandLineParser& parser) {
  parser.addOption({kPortOption,
                    QStringLiteral("The parallel port the module is on, such as /dev/parport1 or "
                                   "parport1; instead of the environment variable DULO517_PORT. "
                                   "Without either, the port at 0x378, else the first port there "
                                   "is."),
                    QStringLiteral("device")});
}

QCommandLineOption databaseOption() {
  return {QStringLiteral("database"),
          QStringLiteral("The results store: sqlite:PATH or postgresql://USER@HOST:PORT/DATABASE "
                         "(?host=FOLDER for a Unix socket). Without it, DULO517_DATABASE, else "
                         "results.sqlite (results-simulated.sqlite for the simulated module) in "
                         "$XDG_DATA_HOME/dulo517."),
          QStringLiteral("ADDRESS")};
}

QString applyPortOption(const QCommandLineParser& parser) {
  if (!parser.isSet(kPortOption)) {
    return {};
  }
  const QString device = parser.value(kPortOption);
  // Trimming serves this test only; a device with blanks around it is handed on unchanged.
  if (device.trimmed().isEmpty()) {
    return QStringLiteral("--port needs a device, such as /dev/parport1 or parport1");
  }
  // This changes the environment of the whole process, so it must come before the port is opened,
  // and child processes started later inherit it.
  qputenv("DULO517_PORT", device.toLocal8Bit());
  return {};
}

QString versionText(const QString& programName) {
  return programName + QLatin1Char(' ') + QStringLiteral(DULO517_VERSION) +
         QStringLiteral("\nCopyright (C) " DULO517_COPYRIGHT
                        "\nLicense GPL-3.0-or-later: GNU GPL version 3 or later "
                        "<https://gnu.org/licenses/gpl.html>.\n"
                        "This is free software: you are free to change and redistribute it.\n"
                        "There is NO WARRANTY, to the extent permitted by law.");
}
