/*
 * Checks the conversions that keep fractional rates and large sums inside 64-bit amounts.
 * Truncation, the per-tick limit and the move between two maps are each tried at ordinary values
 * and at the ends of the range or beyond.
 */
#include "internal/engine/amount_math.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace veltra::engine {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(AmountMathTest, FloatsBecomeAmountsWithinRange) {
  struct Case {
    double v;
    std::int64_t want;
  };
  // Fractions are cut toward zero, so -2.9 gives -2, not -3. The last value has no exact double
  // and rounds up to 2^63, one past kMax, where a plain cast would be undefined.
  for (const Case& tc : std::vector<Case>{{2.9, 2}, {-2.9, -2}, {0, 0}, {kNaN, 0}, {kInf, kMax}, {-kInf, kMin},
                                          {1e300, kMax}, {-1e300, kMin}, {9223372036854775807.0, kMax}}) {
    EXPECT_EQ(TruncToAmount(tc.v), tc.want) << tc.v;
  }
}

TEST(AmountMathTest, PerTickLimit) {
  struct Case {
    double rate;
    std::int64_t elapsedMs, want;
  };
  // The limit is rate * elapsedMs / 1000, cut to a whole number and raised to at least 1: 10 at
  // 150 ms is 1.5, giving 1, and 10 at 50 ms is 0.5, also giving 1. Zero, negative and NaN rates
  // end at that same minimum.
  const std::vector<Case> cases = {
      {10, 200, 2}, {10, 150, 1}, {10, 50, 1},  {5, 200, 1},     {10, 1000, 10}, {0, 200, 1},
      {-5, 200, 1}, {kNaN, 200, 1}, {kInf, 200, kMax}, {-kInf, 200, 1}, {1e30, 200, kMax}, {10, 0, 1},
  };
  for (const auto& tc : cases) EXPECT_EQ(PerTickLimit(tc.rate, tc.elapsedMs), tc.want) << tc.rate << " " << tc.elapsedMs;
}

TEST(AmountMathTest, MovesSaturate) {
  entity::AmountMap from = {{"iron", 5}};
  entity::AmountMap to = {{"iron", kMax - 1}};
  // The source pays the full 5 although the target has room for 1, so 4 units are lost at the
  // ceiling.
  MoveAmount(from, to, "iron", 5);
  EXPECT_EQ(from["iron"], 0);
  EXPECT_EQ(to["iron"], kMax);
}

}  // namespace
}  // namespace veltra::engine
