// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A value as every front end shows it: never rounded onto or across a limit
// it lies on the other side of, and an uncertainty to two digits.
#include <gtest/gtest.h>

#include "MeasurementText.h"

namespace {

struct RoundingCase {
  double value;
  const char* unit;
  std::optional<double> low;
  std::optional<double> high;
  const char* shown;
};

TEST(MeasurementTextTest, AValueIsNeverShownOnOrAcrossALimitItIsNotOn) {
  const std::vector<RoundingCase> cases = {
      {2000.1234, "Hz", 1950, 2050, "2000.123"},
      {0.5002, "Hz", std::nullopt, 0.5, "0.5002"},
      {0.49996, "Hz", std::nullopt, 0.5, "0.49996"},
      {1949.9996, "Hz", 1950, 2050, "1949.9996"},
      {2050.0004, "Hz", 1950, 2050, "2050.0004"},
      {2050, "Hz", 1950, 2050, "2050.000"},
      {2050.0004, "Hz", std::nullopt, std::nullopt, "2050.000"},
      {1.030004, "Hz/mV", 0.97, 1.03, "1.030004"},
      {0.969999999, "Hz/mV", 0.97, 1.03, "0.969999999"},
      {0.99999, "", 1, 1, "0.99999"},
  };
  for (const RoundingCase& c : cases) {
    MeasurementRecord m;
    m.value = c.value;
    m.unit = QLatin1String(c.unit);
    m.low = c.low;
    m.high = c.high;
    EXPECT_EQ(measurementValueText(m).toStdString(), c.shown) << c.value;
  }
}

TEST(MeasurementTextTest, AnUncertaintyHasTwoSignificantDigits) {
  const std::vector<std::pair<double, const char*>> cases = {
      {0.62421, "0.62"}, {0.000306, "0.00031"}, {12.3, "12"}, {0.097, "0.097"}, {1.0, "1.0"}};
  for (const auto& [uncertainty, shown] : cases) {
    EXPECT_EQ(uncertaintyText(uncertainty).toStdString(), shown);
  }
}

}  // namespace
