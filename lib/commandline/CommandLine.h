// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of the tester's executables. It is read before any
// QApplication exists, so that --help, --version and a mistyped option need
// no display; Qt's own options (-platform, -style, ...) are let through for
// QApplication to take. QtCore only.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <cstdio>
#include <optional>

class CommandLine {
 public:
  // Knows --help, --version and Qt's own options; the program adds its own
  // to parser() before parse().
  CommandLine(int argc, char* argv[], const QString& description);

  QCommandLineParser& parser() { return m_parser; }
  const QCommandLineParser& parser() const { return m_parser; }

  // Ends the program's start when it has nothing else to do: prints the help
  // or the version on stdout and returns 0, or prints an unknown option, a
  // missing value or an argument that is no option in one line on stderr and
  // returns 2. std::nullopt when the program goes on with the values in
  // parser().
  std::optional<int> parse();

  // For a value the program itself turns down: "<program>: <message>" on
  // stderr, one line; returns 2, the status to exit with.
  int fail(const QString& message) const;

  // The executable's file name, as the user called it.
  const QString& programName() const { return m_programName; }

  // For the window programs, after parse(): 2 with one line on stderr when
  // Qt could not open the window (no display, no such platform), so that
  // the user is told how to run the program instead of Qt aborting.
  std::optional<int> checkDisplay() const;

 private:
  QStringList m_arguments;
  QString m_programName;
  // What --help says above the options.
  QString m_description;
  QCommandLineParser m_parser;
  QCommandLineOption m_help;
  QCommandLineOption m_version;
};

// "<program>: <message>; see <program> --help" on stderr, one line whatever
// the message quotes; returns 2, the status to exit with.
int reportCommandLineError(const QString& programName, const QString& message);

// "<program>: <message>" on stderr, for an error that is no mistake on the
// command line; returns 2. Both lines escape what the message quotes
// (MessageText.h).
int reportProgramError(const QString& programName, const QString& message);

// The program's arguments as text, argv[0] first.
QStringList argumentList(int argc, char* argv[]);

// Prints text on a stream as the user's terminal expects it.
void printText(std::FILE* stream, const QString& text);

// --port DEVICE, for the programs on the real parallel port.
void addPortOption(QCommandLineParser& parser);
// --database ADDRESS, for the programs that read or write the results
// store; the address is resolved by DatabaseAddress::resolve.
QCommandLineOption databaseOption();

// Hands a --port value on to the port driver, which reads DULO517_PORT when
// it opens the port: so the option wins over the environment. The line to
// fail with when the value names no device; empty when all is well.
QString applyPortOption(const QCommandLineParser& parser);

// "dulo517 1.0" on the first line, for scripts to read, then the copyright
// and the licence.
QString versionText(const QString& programName);

// The exit status of a command line the program cannot run with.
inline constexpr int kCommandLineErrorStatus = 2;
