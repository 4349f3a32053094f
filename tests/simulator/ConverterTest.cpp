// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's edges: where they fall, how a change of frequency restarts
// them, and that the nanosecond given for the next edge is the one on which
// that edge is counted.
#include <gtest/gtest.h>

#include <limits>

#include "Converter.h"

namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

struct EdgeCase {
  nanoseconds from;
  nanoseconds to;
  uint64_t edges;
};

void PrintTo(const EdgeCase& c, std::ostream* out) {
  *out << "(" << c.from.count() << ", " << c.to.count() << "] ns";
}

class ConverterAt2kHz : public testing::TestWithParam<EdgeCase> {};

TEST_P(ConverterAt2kHz, CountsEdgesOnePeriodApartFromPowerUp) {
  const EdgeCase& c = GetParam();
  const Converter converter;
  EXPECT_EQ(converter.edgesIn(c.from, c.to), c.edges);
}

INSTANTIATE_TEST_SUITE_P(
    Intervals, ConverterAt2kHz,
    testing::Values(EdgeCase{nanoseconds(0), microseconds(500) - nanoseconds(1), 0},
                    EdgeCase{nanoseconds(0), microseconds(500), 1},
                    EdgeCase{microseconds(500), milliseconds(1) - nanoseconds(1), 0},
                    EdgeCase{microseconds(500), milliseconds(1), 1},
                    EdgeCase{microseconds(300), microseconds(55'300), 110},
                    EdgeCase{nanoseconds(0), hours(1), 7'200'000}));

TEST(Converter, ChangingTheFrequencyRestartsThePhaseThere) {
  Converter converter;
  converter.setHertz(1000, microseconds(300));
  EXPECT_EQ(converter.hertz(), 1000);
  EXPECT_EQ(converter.nextEdgeAfter(microseconds(300)), microseconds(1300));
  EXPECT_EQ(converter.edgesIn(microseconds(300), microseconds(1300) - nanoseconds(1)), 0u);
  EXPECT_EQ(converter.edgesIn(microseconds(300), microseconds(3300)), 3u);
}

TEST(Converter, StoppedGivesNoEdges) {
  Converter converter;
  converter.setHertz(0, microseconds(300));
  EXPECT_EQ(converter.edgesIn(microseconds(300), hours(1)), 0u);
  EXPECT_EQ(converter.nextEdgeAfter(microseconds(300)), std::nullopt);
}

// Below 0.01 Hz an edge's time would leave the nanosecond count, and finding
// it would step for ever: such a setting stops the converter instead.
TEST(Converter, FrequencyOutsideItsRangeStopsIt) {
  for (const double hertz :
       {1e-10, 1e-300, 4.9e-324, 0.009, 1000001.0, -1.0, std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN()}) {
    Converter converter;
    converter.setHertz(hertz, microseconds(300));
    EXPECT_EQ(converter.hertz(), 0) << hertz;
    EXPECT_EQ(converter.nextEdgeAfter(microseconds(300)), std::nullopt) << hertz;
  }
  Converter slowest;
  slowest.setHertz(0.01, nanoseconds(0));
  EXPECT_EQ(slowest.nextEdgeAfter(nanoseconds(0)), std::chrono::seconds(100));
}

class ConverterEdgeTimes : public testing::TestWithParam<double> {};

// Walks edge after edge: each nanosecond given must be the first on which its
// edge counts. Frequencies whose edges fall between nanoseconds are where
// rounding would put the gate a nanosecond off its edge.
TEST_P(ConverterEdgeTimes, NextEdgeIsTheFirstNanosecondItCountsOn) {
  Converter converter;
  converter.setHertz(GetParam(), nanoseconds(7));
  nanoseconds t(7);
  for (int edge = 0; edge < 20'000; ++edge) {
    const nanoseconds next = converter.nextEdgeAfter(t).value();
    ASSERT_EQ(converter.edgesIn(t, next - nanoseconds(1)), 0u) << edge;
    ASSERT_EQ(converter.edgesIn(t, next), 1u) << edge;
    t = next;
  }
}

INSTANTIATE_TEST_SUITE_P(Frequencies, ConverterEdgeTimes,
                         testing::Values(2000.0, 3.0, 33.3, 1234.5, 2e6 / 3, 1e6 / 7));

}  // namespace
