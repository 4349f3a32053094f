// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessageText.h"

namespace {

bool isControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The line and paragraph separators, the bidirectional embeddings and
// overrides, the isolates, and the marks that set a direction.
bool breaksOrTurnsTheLine(char16_t c) {
  return (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
         c == 0x200F || c == 0x061C;
}

QString hexOf(char16_t c, int digits) {
  return QString::number(c, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

}  // namespace

bool isEscapedInMessage(QChar c) {
  return isControl(c.unicode()) || breaksOrTurnsTheLine(c.unicode());
}

QString escapedForMessage(const QString& text) {
  QString escaped;
  escaped.reserve(text.size());
  for (const QChar c : text) {
    const char16_t code = c.unicode();
    if (isControl(code)) {
      escaped += QStringLiteral("\\x") + hexOf(code, 2);
    } else if (breaksOrTurnsTheLine(code)) {
      escaped += QStringLiteral("\\u{") + hexOf(code, 4) + QLatin1Char('}');
    } else {
      escaped += c;
    }
  }
  return escaped;
}
