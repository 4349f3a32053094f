#include "MessageText.h"

namespace {

bool isControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The line and paragraph separators, the bidirectional embeddings and
// overrides, and the isolates.
bool breaksOrTurnsTheLine(char16_t c) {
  return (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString hexOf(char16_t c, int digits) {
  return QString::number(c, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

}  // namespace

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
