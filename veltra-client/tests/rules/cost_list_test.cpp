/*
 * Checks that cost lists which name a resource more than once are summed before they are compared
 * or taken.
 */
#include "internal/rules/cost_list.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace veltra::rules {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(CostListTest, ListsNamingOneResourceTwiceCountInTotal) {
  const std::vector<config::ResourceAmount> list = {{"iron", 3}, {"coal", 1}, {"iron", 4}};
  EXPECT_EQ(TotalOf(list, "iron"), 7);
  EXPECT_EQ(TotalOf(list, "lead"), 0);
  // The list needs 3 + 4 = 7 iron, so 6 is too little although it covers either entry alone.
  EXPECT_FALSE(HoldsAll({{"iron", 6}, {"coal", 1}}, list));
  EXPECT_TRUE(HoldsAll({{"iron", 7}, {"coal", 1}}, list));
  // The sum stops at the largest value instead of overflowing.
  EXPECT_EQ(TotalOf({{"iron", kMax}, {"iron", kMax}}, "iron"), kMax);

  entity::AmountMap have = {{"iron", 7}, {"coal", 1}};
  TakeAll(have, list);
  EXPECT_EQ(have, (entity::AmountMap{{"iron", 0}, {"coal", 0}}));
}

}  // namespace
}  // namespace veltra::rules
