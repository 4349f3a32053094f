// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "NumberText.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>
#include <limits>

namespace {

// Runs text through parseFieldNumber, parsePlainDecimal, integerText and fixedText and compares
// exact results. Integer parsing is driven by three tables that share one test body, which checks
// the value as well as the success flag, so the number a failed parse leaves behind is fixed too.
// The decimal and fixed-text tests run under a German locale set for both the C library and Qt, so
// a result that followed either locale would show a comma or a grouping mark.
struct ParseCase {
  const char16_t* text;
  int32_t value;
  bool ok;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase; a failing case then shows its text.
void PrintTo(const ParseCase& c, std::ostream* out) {
  *out << '"' << QString::fromUtf16(c.text).toStdString() << '"';
}

class FieldNumberParse : public testing::TestWithParam<ParseCase> {};

TEST_P(FieldNumberParse, GivesValueAndSuccess) {
  const ParseCase& c = GetParam();
  const FieldNumber parsed = parseFieldNumber(QString::fromUtf16(c.text));
  EXPECT_EQ(parsed.value, c.value);
  EXPECT_EQ(parsed.ok, c.ok);
}

// One past the largest int32_t wraps to this: 2147483648 is 0x80000000, which reads as -2147483648
// in 32 bits.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// The overflow rows keep the low 32 bits: 4294967297 less 4294967296 leaves 1. The sign is dropped
// on failure, so -2147483649 leaves the wrap of 2147483649, which is -2147483647; with its sign
// applied it would be 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Decimal, FieldNumberParse,
    testing::Values(ParseCase{u"0", 0, true}, ParseCase{u"240", 240, true},
                    ParseCase{u"0240", 240, true}, ParseCase{u"   240", 240, true},
                    ParseCase{u"+5", 5, true}, ParseCase{u"-5", -5, true},
                    ParseCase{u" -2048", -2048, true}, ParseCase{u"2147483647", 2147483647, true},
                    ParseCase{u"-2147483648", kMin, true},
                    // Too large: fails, with the value wrapped to 32 bits.
                    ParseCase{u"2147483648", kMin, false}, ParseCase{u"4294967296", 0, false},
                    ParseCase{u"4294967297", 1, false},
                    ParseCase{u"-2147483649", -2147483647, false},
                    ParseCase{u"99999999999999999999", static_cast<int32_t>(1661992959u), false}));

// The prefix comes after blanks and sign, in either case. Overflow differs from decimal: a ninth
// digit is not wrapped in but left out, so $123456789 leaves 0x12345678.
INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, FieldNumberParse,
    testing::Values(ParseCase{u"$800", 2048, true}, ParseCase{u"x800", 2048, true},
                    ParseCase{u"X800", 2048, true}, ParseCase{u"0x800", 2048, true},
                    ParseCase{u"0X800", 2048, true}, ParseCase{u"$fF", 255, true},
                    ParseCase{u"-$10", -16, true}, ParseCase{u" -0x800", -2048, true},
                    // Eight digits are a 32-bit pattern; leading zeros are not significant.
                    ParseCase{u"$FFFFFFFF", -1, true}, ParseCase{u"$80000000", kMin, true},
                    ParseCase{u"$000000001", 1, true},
                    // A ninth significant digit fails; the first eight stand.
                    ParseCase{u"$123456789", 0x12345678, false}, ParseCase{u"$80G", 0x80, false},
                    ParseCase{u"0x1g", 1, false}));

// Blanks are skipped only before the sign, and a tab is not one of them. In 00x10 the digits 00
// are read and the x is the fault, since a prefix takes a single zero. U+0663 is a digit in
// Unicode but not an ASCII one.
INSTANTIATE_TEST_SUITE_P(
    Failures, FieldNumberParse,
    testing::Values(ParseCase{u"", 0, false}, ParseCase{u" ", 0, false},
                    ParseCase{u"abc", 0, false}, ParseCase{u"+", 0, false},
                    ParseCase{u"-", 0, false}, ParseCase{u"$", 0, false},
                    ParseCase{u"0x", 0, false}, ParseCase{u"x", 0, false},
                    // The value left is the digits before the fault, without the sign.
                    ParseCase{u"12a", 12, false}, ParseCase{u"-12a", 12, false},
                    ParseCase{u"100 ", 100, false}, ParseCase{u"1 2", 1, false},
                    ParseCase{u"- 5", 0, false}, ParseCase{u"00x10", 0, false},
                    ParseCase{u"\t5", 0, false}, ParseCase{u"\u0663", 0, false}));

TEST(IntegerText, HasNoFillOrGrouping) {
  EXPECT_EQ(integerText(0), "0");
  EXPECT_EQ(integerText(240), "240");
  EXPECT_EQ(integerText(-2048), "-2048");
  EXPECT_EQ(integerText(1000000), "1000000");
}

// Sets the program's and Qt's default locale to German, whose decimal point
// is a comma, and puts both back.
class GermanLocale : public testing::Test {
 protected:
  void SetUp() override {
    // setlocale returns null and changes nothing when the locale is not installed. A failed
    // assertion here skips the test body, while TearDown still runs.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
        << "the locale de_DE.UTF-8 is missing; scripts/install-packages generates it";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    // Qt keeps its own default locale apart from the C library's, so each has to be set and put
    // back separately.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
  }
  void TearDown() override {
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, "C");
  }
};

// A frequency as a script writes it, read the same way under any locale.
TEST_F(GermanLocale, PlainDecimalIsDigitsAndOnePointOnly) {
  // The point needs a digit before it but none after: "5." reads as 5, ".5" is refused.
  const struct {
    const char16_t* text;
    std::optional<double> value;
  } cases[] = {
      {u"2000", 2000},
      {u"1234.5", 1234.5},
      {u"0.01", 0.01},
      {u"5.", 5},
      {u"0", 0},
      {u".5", std::nullopt},
      {u"-1", std::nullopt},
      {u"+1", std::nullopt},
      {u"1e3", std::nullopt},
      {u"1,5", std::nullopt},
      {u"2,000", std::nullopt},
      {u" 2", std::nullopt},
      {u"2 ", std::nullopt},
      {u"", std::nullopt},
      {u"1.2.3", std::nullopt},
      {u"\u0663", std::nullopt},
      {u"nan", std::nullopt},
      {u"inf", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parsePlainDecimal(QStringView(c.text)), c.value)
        << QString::fromUtf16(c.text).toStdString();
  }
}

// 1 / 655.35 is 0.0015259, which rounds up to 0.00153.
TEST_F(GermanLocale, FixedTextRoundsToFiveDecimalsWithAPoint) {
  EXPECT_EQ(fixedText(0.5), "0.50000");
  EXPECT_EQ(fixedText(2.0), "2.00000");
  EXPECT_EQ(fixedText(655.35), "655.35000");
  EXPECT_EQ(fixedText(1.0 / 655.35), "0.00153");
  EXPECT_EQ(fixedText(12345.678), "12345.67800");
}

}  // namespace
