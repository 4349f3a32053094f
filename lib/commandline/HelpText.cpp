// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "HelpText.h"

#include <QStringList>

namespace {

// Fills lines greedily. The first line comes back without its indent, which the caller has already
// written, but is counted as starting at that column. Runs of blanks shrink to one, and a word
// wider than the line is kept whole.
QString wrappedParagraph(const QString& text, int indent) {
  QString lines;
  int lineLength = indent;
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (lineLength > indent && lineLength + 1 + word.size() > kHelpWidth) {
      lines += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
      lineLength = indent;
    } else if (lineLength > indent) {
      lines += QLatin1Char(' ');
      ++lineLength;
    }
    lines += word;
    lineLength += static_cast<int>(word.size());
  }
  return lines;
}

QString commandList(const QList<CommandSummary>& commands) {
  constexpr int kIndent = 2;
  // A usage of up to 18 characters shares its line with the summary: 2 of indent, 18 of usage and
  // at least 2 blanks make 22.
  constexpr int kColumn = 22;
  const QString column(kColumn, QLatin1Char(' '));
  QString list = QStringLiteral("\n\nCommands:");
  for (const CommandSummary& command : commands) {
    const QString usage = QString(kIndent, QLatin1Char(' ')) + command.usage;
    // A usage too long for its column has its summary on the next line.
    const QString start = usage.size() + 2 <= kColumn ? usage.leftJustified(kColumn)
                                                      : usage + QLatin1Char('\n') + column;
    list += QLatin1Char('\n') + start + wrappedText(command.summary, kColumn);
  }
  return list + QStringLiteral("\n\n'COMMAND --help' shows a command's own options.");
}

}  // namespace

QString wrappedText(const QString& text, int indent) {
  QStringList paragraphs = text.split(QLatin1Char('\n'));
  for (QString& paragraph : paragraphs) {
    paragraph = wrappedParagraph(paragraph, indent);
  }
  return paragraphs.join(QLatin1Char('\n') + QString(indent, QLatin1Char(' ')));
}

QString helpTextOf(QCommandLineParser& parser, const QString& usageName, const QString& description,
                   const QList<CommandSummary>& commands) {
  // The command list is appended after wrapping, since wrapping would shrink the blanks that form
  // its columns. The parser keeps this description after the call.
  parser.setApplicationDescription(wrappedText(description) +
                                   (commands.isEmpty() ? QString() : commandList(commands)));
  // Without an application object the parser cannot know the program's name.
  QString help = parser.helpText();
  help.replace(QStringLiteral("<executable_name>"), usageName);
  return help;
}
