// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Help texts laid out for a terminal of 80 columns, for the programs whose
// command line has commands, each with its own options. QtCore only.
#pragma once

#include <QCommandLineParser>
#include <QList>
#include <QString>

// The widest line a help text holds: one short of the terminal's width, so
// that no terminal wraps it on its own.
inline constexpr int kHelpWidth = 79;

// The words of each line of text in lines of at most kHelpWidth characters,
// each line after the first of a paragraph indented by `indent` spaces.
QString wrappedText(const QString& text, int indent = 0);

// A command as the program's help lists it.
struct CommandSummary {
  // The command's words and arguments: "results show RUN".
  QString usage;
  QString summary;
};

// A parser's help: its usage under `usageName`, `description` wrapped, the
// commands if it has any, each with its usage and its summary in a column
// of their own, then its options and arguments as Qt lays them out.
QString helpTextOf(QCommandLineParser& parser, const QString& usageName, const QString& description,
                   const QList<CommandSummary>& commands = {});
