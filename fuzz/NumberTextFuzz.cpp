// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The field number parse against a reference model of its rules, written
// here from the rules alone; and integer and fixed text checked by reading
// them back.
//
// Input: first byte even, the rest is Latin-1 text (one character a byte);
// odd, UTF-16 (two bytes a character). The first 8 bytes after it are also
// taken as a 64-bit integer and as a double for the two texts.
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "NumberText.h"

namespace {

bool isDecimal(char16_t c) { return c >= u'0' && c <= u'9'; }

// The digit's place among the hexadecimal digits, letters in either case.
int hexValue(char16_t c) {
  constexpr std::u16string_view kDigits = u"0123456789abcdef";
  const char16_t lower = c >= u'A' && c <= u'F' ? static_cast<char16_t>(c - u'A' + u'a') : c;
  const size_t place = kDigits.find(lower);
  return place == std::u16string_view::npos ? -1 : static_cast<int>(place);
}

// The rules: leading spaces; an optional sign; then decimal digits, or a
// "$", "x", "X", "0x" or "0X" prefix and hexadecimal digits of which at most
// eight are significant (leading zeros are not), taken as a 32-bit pattern.
// Success needs a digit, the text to end right after the digits, and a
// decimal number to fit int32 with its sign. On failure the value is the
// digits read before the failing character, without the sign, decimal
// wrapping to 32 bits; 0 without digits.
FieldNumber modelParse(const std::u16string& text) {
  size_t at = 0;
  const auto more = [&] { return at < text.size(); };
  while (more() && text[at] == u' ') {
    ++at;
  }
  bool negative = false;
  if (more() && (text[at] == u'+' || text[at] == u'-')) {
    negative = text[at++] == u'-';
  }
  bool hex = false;
  if (more() && (text[at] == u'$' || text[at] == u'x' || text[at] == u'X')) {
    hex = true;
    at += 1;
  } else if (at + 1 < text.size() && text[at] == u'0' &&
             (text[at + 1] == u'x' || text[at + 1] == u'X')) {
    hex = true;
    at += 2;
  }

  uint32_t pattern = 0;
  uint64_t magnitude = 0;  // decimal, exact up to beyond 2^32
  int digits = 0;
  int significant = 0;
  for (; more(); ++at, ++digits) {
    const char16_t c = text[at];
    if (hex) {
      const int value = hexValue(c);
      if (value < 0 || (significant == 8)) {
        break;
      }
      significant += (significant > 0 || value > 0) ? 1 : 0;
      pattern = pattern * 16 + static_cast<uint32_t>(value);
    } else {
      if (!isDecimal(c)) {
        break;
      }
      pattern = pattern * 10 + static_cast<uint32_t>(c - u'0');
      if (magnitude < (uint64_t{1} << 40)) {
        magnitude = magnitude * 10 + static_cast<uint64_t>(c - u'0');
      }
    }
  }
  const uint64_t limit = negative ? uint64_t{2147483648} : uint64_t{2147483647};
  FieldNumber result;
  result.ok = digits > 0 && at == text.size() && (hex || magnitude <= limit);
  const int64_t signedValue = result.ok && negative ? -int64_t{pattern} : int64_t{pattern};
  result.value = static_cast<int32_t>(static_cast<uint32_t>(signedValue));
  return result;
}

std::u16string decode(const uint8_t* data, size_t size) {
  std::u16string text;
  if (size == 0) {
    return text;
  }
  if (data[0] % 2 == 0) {
    for (size_t i = 1; i < size; ++i) {
      text += static_cast<char16_t>(data[i]);
    }
  } else {
    for (size_t i = 1; i + 1 < size; i += 2) {
      text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    }
  }
  return text;
}

[[noreturn]] void mismatch(const char* what, const std::string& detail) {
  std::fprintf(stderr, "MISMATCH %s: %s\n", what, detail.c_str());
  std::abort();
}

void checkParse(const std::u16string& text) {
  // Taken character by character: fromStdU16String would read a leading
  // U+FEFF or U+FFFE as a byte order mark, which no field does.
  const QString qtext(reinterpret_cast<const QChar*>(text.data()),
                      static_cast<qsizetype>(text.size()));
  const FieldNumber parsed = parseFieldNumber(qtext);
  const FieldNumber model = modelParse(text);
  if (parsed.ok != model.ok || parsed.value != model.value) {
    mismatch("parseFieldNumber", "\"" + qtext.toStdString() + "\" gave " +
                                     std::to_string(parsed.value) +
                                     (parsed.ok ? " ok" : " failed") + ", model " +
                                     std::to_string(model.value) + (model.ok ? " ok" : " failed"));
  }
}

// Decimal digits with a leading "-", and a 32-bit value parses back.
void checkIntegerText(int64_t value) {
  const std::string text = integerText(value).toStdString();
  if (text != std::to_string(value)) {
    mismatch("integerText", text + " for " + std::to_string(value));
  }
  const auto narrow = static_cast<int32_t>(value);
  const FieldNumber back = parseFieldNumber(integerText(narrow));
  if (!back.ok || back.value != narrow) {
    mismatch("integerText round trip", std::to_string(narrow));
  }
}

bool fixedShape(const std::string& text) {
  size_t at = text.starts_with('-') ? 1 : 0;
  const size_t point = text.find('.');
  if (point == std::string::npos || point == at || text.size() != point + 6) {
    return false;
  }
  for (; at < text.size(); ++at) {
    if (at != point && (text[at] < '0' || text[at] > '9')) {
      return false;
    }
  }
  return true;
}

// Digits, a point and exactly five decimals, within half a unit of the fifth
// decimal (and of the double's own precision) of the value.
void checkFixedText(double value) {
  const std::string text = fixedText(value).toStdString();
  if (!std::isfinite(value)) {
    const std::string expected = std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    if (text != expected) {
      mismatch("fixedText", text + " for a non-finite value");
    }
    return;
  }
  const double back = std::strtod(text.c_str(), nullptr);
  const double allowed = 0.5e-5 + std::abs(value) * 0x1p-51;
  if (!fixedShape(text) || std::abs(back - value) > allowed) {
    char exact[64];
    std::snprintf(exact, sizeof exact, "%.17g", value);
    mismatch("fixedText", text + " for " + exact);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  checkParse(decode(data, size));
  if (size >= 9) {
    int64_t integer;
    double real;
    std::memcpy(&integer, data + 1, sizeof integer);
    std::memcpy(&real, data + 1, sizeof real);
    checkIntegerText(integer);
    checkFixedText(real);
  }
  return 0;
}
