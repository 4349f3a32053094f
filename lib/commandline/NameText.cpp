// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "NameText.h"

namespace {

// The code point at `at`, and how many UTF-16 units it takes; half a pair
// stays a surrogate, which is no printable character.
char32_t codePointAt(const QString& text, qsizetype at, qsizetype* units) {
  const QChar c = text.at(at);
  // The bound is tested before the next unit is read, so a high surrogate at the very end is
  // returned alone. The pair D83D DE00 gives U+1F600 and takes two units.
  if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
    *units = 2;
    return QChar::surrogateToUcs4(c, text.at(at + 1));
  }
  *units = 1;
  return c.unicode();
}

// Pads to at least four digits and never cuts: 7 gives U+0007, 0x1F600 gives U+1F600.
QString codePointText(char32_t code) {
  return QStringLiteral("U+") +
         QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

}  // namespace

bool isPrintableInName(char32_t code) {
  // The plain space shares its category with the no-break space and other blanks, which are
  // refused below, so it has to be let through first.
  if (code == U' ') {
    return true;
  }
  switch (QChar::category(code)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
      return true;
    // Whatever is not listed is refused, surrogate halves included, so a category must be added
    // above before its characters can appear in a name.
    default:
      return false;
  }
}

QString nameProblem(const QString& field, const QString& text, qsizetype longest) {
  if (text.isEmpty()) {
    return QStringLiteral("%1 is empty").arg(field);
  }
  qsizetype characters = 0;
  // codePointAt() sets units on each pass before the step uses it, so the loop moves by whole code
  // points. The length is counted in these too: a character outside the 16-bit range counts once,
  // a combining mark counts by itself.
  for (qsizetype at = 0, units = 0; at < text.size(); at += units) {
    const char32_t code = codePointAt(text, at, &units);
    if (!isPrintableInName(code)) {
      return QStringLiteral("%1 holds a character that is not printable, %2")
          .arg(field, codePointText(code));
    }
    ++characters;
  }
  if (characters > longest) {
    return QStringLiteral("%1 is longer than %2 characters").arg(field, QString::number(longest));
  }
  // Only the plain space needs testing at either end, as the loop has already turned down the
  // other kinds. A name that is a single space is reported as beginning with a blank.
  if (text.front() == QLatin1Char(' ')) {
    return QStringLiteral("%1 begins with a blank").arg(field);
  }
  if (text.back() == QLatin1Char(' ')) {
    return QStringLiteral("%1 ends with a blank").arg(field);
  }
  return {};
}
