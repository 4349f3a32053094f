// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "NumberText.h"

#include <QLocale>
#include <algorithm>

namespace {

// Turns typed text into numbers and numbers back into text. An integer field is read in one pass:
// blanks, sign, hexadecimal prefix, then digits, whose reader reports where it stopped. The parser
// accepts the text only if that is its end. Plain decimals are instead checked character by
// character first and then converted by the C locale, so the user's locale plays no part.
constexpr int kMaxHexDigits = 8;

int hexDigitValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') {
    return u - u'0';
  }
  if (u >= u'a' && u <= u'f') {
    return u - u'a' + 10;
  }
  if (u >= u'A' && u <= u'F') {
    return u - u'A' + 10;
  }
  return -1;
}

bool isDecimalDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// Length of the hexadecimal prefix at pos ("$", "x", "X", "0x", "0X"), or 0.
qsizetype hexPrefixLength(QStringView text, qsizetype pos) {
  // Past the end this gives a null character, so a lone "0" is no prefix and is read as decimal.
  const auto at = [&](qsizetype i) { return i < text.size() ? text[i].unicode() : u'\0'; };
  if (at(pos) == u'$' || at(pos) == u'x' || at(pos) == u'X') {
    return 1;
  }
  if (at(pos) == u'0' && (at(pos + 1) == u'x' || at(pos + 1) == u'X')) {
    return 2;
  }
  return 0;
}

struct Digits {
  uint32_t pattern = 0;    // the digits read, wrapped to 32 bits
  uint64_t magnitude = 0;  // decimal only: the value, saturated past 32 bits
  qsizetype count = 0;
  qsizetype end = 0;  // index of the first character not taken
};

Digits readHexDigits(QStringView text, qsizetype pos) {
  Digits digits;
  int significant = 0;
  for (; pos < text.size() && hexDigitValue(text[pos]) >= 0; ++pos) {
    const int value = hexDigitValue(text[pos]);
    // Leading zeros use up none of the eight places: "0x000000001" is 1.
    if (significant > 0 || value != 0) {
      // A ninth significant digit no longer fits: it is the failing character.
      if (significant == kMaxHexDigits) {
        break;
      }
      ++significant;
    }
    digits.pattern = (digits.pattern << 4) | static_cast<uint32_t>(value);
    ++digits.count;
  }
  digits.end = pos;
  return digits;
}

Digits readDecimalDigits(QStringView text, qsizetype pos) {
  // Above both signed limits, yet ten times it plus a digit still fits 64 bits. The wrapped
  // pattern alone would let 4294967297 pass as 1.
  constexpr uint64_t kSaturated = uint64_t{1} << 33;
  Digits digits;
  for (; pos < text.size() && isDecimalDigit(text[pos]); ++pos) {
    const uint32_t value = text[pos].unicode() - u'0';
    digits.pattern = digits.pattern * 10 + value;
    digits.magnitude = std::min(digits.magnitude * 10 + value, kSaturated);
    ++digits.count;
  }
  digits.end = pos;
  return digits;
}

bool fitsSigned32(uint64_t magnitude, bool negative) {
  return magnitude <= (negative ? uint64_t{0x80000000} : uint64_t{0x7FFFFFFF});
}

}  // namespace

FieldNumber parseFieldNumber(QStringView text) {
  qsizetype pos = 0;
  while (pos < text.size() && text[pos] == u' ') {
    ++pos;
  }
  bool negative = false;
  if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
    negative = text[pos] == u'-';
    ++pos;
  }
  const qsizetype prefix = hexPrefixLength(text, pos);
  const bool hex = prefix > 0;
  const Digits digits = hex ? readHexDigits(text, pos + prefix) : readDecimalDigits(text, pos);

  FieldNumber result;
  result.value = static_cast<int32_t>(digits.pattern);
  // The count refuses an empty text, a lone sign or a lone "$"; the end refuses trailing
  // characters, blanks included. Hexadecimal skips the range check because it gives a bit pattern:
  // "$FFFFFFFF" is -1.
  result.ok = digits.count > 0 && digits.end == text.size() &&
              (hex || fitsSigned32(digits.magnitude, negative));
  if (result.ok && negative) {
    // Unsigned negation: the 32-bit pattern of -2147483648 stays itself.
    result.value = static_cast<int32_t>(0u - digits.pattern);
  }
  return result;
}

std::optional<double> parsePlainDecimal(QStringView text) {
  const qsizetype points = text.count(u'.');
  // Signs, exponents, blanks and group separators all fail here, as does ".5"; what passes starts
  // with a digit.
  const bool plain =
      !text.isEmpty() && !text.startsWith(u'.') && points <= 1 &&
      std::all_of(text.begin(), text.end(), [](QChar c) { return isDecimalDigit(c) || c == u'.'; });
  if (!plain) {
    return std::nullopt;
  }
  return QLocale::c().toDouble(text);
}

QString integerText(int64_t value) { return QString::number(value); }

// Always five decimals and no exponent: 0.81 gives "0.81000".
QString fixedText(double value) { return QString::number(value, 'f', 5); }
