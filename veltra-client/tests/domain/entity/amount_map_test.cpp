/*
 * AmountMap maps resource names to amounts and promises no order, so these tests compare it with
 * std::map through Sorted. The first test applies random changes to both and compares them after
 * each round. The second covers what random changes don't reach: copies, moves, equality, reserve
 * and missing keys.
 */
#include "internal/domain/entity/amount_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>

namespace veltra::entity {
namespace {

std::map<std::string, std::int64_t> Sorted(const AmountMap& m) {
  std::map<std::string, std::int64_t> out;
  // A plain copy into std::map would hide a key stored twice, so each insert must be new.
  for (const auto& [k, v] : m) EXPECT_TRUE(out.emplace(k, v).second) << k << " twice";
  return out;
}

// Keys long enough to live on the heap, so a lost or doubled string shows
// under the address sanitizer.
std::string Key(unsigned i) { return "resource-with-a-long-name-" + std::to_string(i); }

TEST(AmountMapTest, EveryChangeAgreesWithAnOrderedMap) {
  AmountMap m;
  std::map<std::string, std::int64_t> want;
  // The fixed seed repeats the same sequence on every run, so a failing round can be reproduced.
  // With only 12 keys, many steps hit an entry that exists.
  std::mt19937 rng(11);
  for (int round = 0; round < 4000; ++round) {
    const std::string k = Key(rng() % 12);
    const auto v = static_cast<std::int64_t>(rng() % 100);
    switch (rng() % 7) {
      case 0:
        m[k] += v;
        want[k] += v;
        break;
      case 1:
        EXPECT_EQ(m.emplace(k, v).second, want.emplace(k, v).second);
        break;
      case 2:
        m.insert_or_assign(k, v);
        want.insert_or_assign(k, v);
        break;
      case 3:
        EXPECT_EQ(m.erase(k), want.erase(k));
        break;
      case 4:
        if (auto it = m.find(k); it != m.end()) {
          auto next = m.erase(it);
          // Erasing must return the position of the removed entry, so that a loop can carry on
          // from there with whatever now fills it.
          EXPECT_EQ(next, m.begin() + (it - m.begin()));
          want.erase(k);
        }
        break;
      case 5:
        // Both maps must drop the same number of entries. With v = 50 the limit is 12, so amounts
        // from 0 to 11 go; with v below 4 it is 0 and nothing goes.
        EXPECT_EQ(erase_if(m, [v](const auto& e) { return e.second < v / 4; }),
                  std::erase_if(want, [v](const auto& e) { return e.second < v / 4; }));
        break;
      default:
        // Clearing is kept rare, otherwise the maps would seldom fill up.
        if (round % 50 == 0) {
          m.clear();
          want.clear();
        }
    }
    ASSERT_EQ(Sorted(m), want) << "round " << round;
  }
}

TEST(AmountMapTest, CopiesAndMovesOwnTheirEntries) {
  // A repeated key takes the last amount, here 3, whereas std::map would keep the first.
  AmountMap a{{Key(1), 1}, {Key(2), 2}, {Key(1), 3}};
  EXPECT_EQ(Sorted(a), (std::map<std::string, std::int64_t>{{Key(1), 3}, {Key(2), 2}}));

  AmountMap copy = a;
  copy[Key(1)] = 9;
  EXPECT_EQ(a.at(Key(1)), 3);
  EXPECT_FALSE(copy == a);
  copy[Key(1)] = 3;
  EXPECT_TRUE(copy == a);  // order plays no part
  AmountMap reversed{{Key(2), 2}, {Key(1), 3}};
  EXPECT_TRUE(reversed == a);

  AmountMap moved = std::move(copy);
  EXPECT_TRUE(copy.empty());  // moved-from is empty
  EXPECT_EQ(moved.size(), 2u);
  moved = a;
  // Assigning a map to itself must not free the entries it is about to copy.
  moved = moved;
  EXPECT_EQ(Sorted(moved), Sorted(a));
  a = AmountMap{};
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.begin(), a.end());
  EXPECT_EQ(AmountOf(a, Key(1)), 0);

  AmountMap roomy;
  roomy.reserve(3);
  for (unsigned i = 0; i < 3; ++i) roomy[Key(i)] = i;
  EXPECT_EQ(roomy.size(), 3u);
  EXPECT_THROW(roomy.at("absent"), std::out_of_range);
}

}  // namespace
}  // namespace veltra::entity
