/*
 * IdMap holds shared objects and files each under its own ID field, so callers pass only the
 * object and no separate key. The first test goes through the single operations, the second fills
 * and thins out a large map. Walk turns the contents into an ordered map for comparison, and
 * checks on the way that each key matches its object's ID and comes up once.
 */
#include "internal/domain/entity/id_map.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace veltra::entity {
namespace {

struct Thing {
  std::string ID;
  int value = 0;
};

std::shared_ptr<Thing> Make(std::string id, int value) { return std::make_shared<Thing>(Thing{std::move(id), value}); }

// What a walk yields, by id.
std::map<std::string, int> Walk(const IdMap<Thing>& m) {
  std::map<std::string, int> seen;
  for (auto& [id, t] : m) {
    EXPECT_EQ(id, t->ID);
    EXPECT_TRUE(seen.emplace(id, t->value).second) << id << " walked twice";
  }
  return seen;
}

TEST(IdMapTest, StoresUnderTheObjectsOwnId) {
  IdMap<Thing> m;
  EXPECT_TRUE(m.emplace(Make("a", 1)).second);
  EXPECT_FALSE(m.emplace(Make("a", 2)).second);  // emplace keeps the first
  EXPECT_EQ(m.at("a")->value, 1);
  // Unlike emplace, this replaces the stored object; the flag is false because the id was already
  // there.
  auto [it, added] = m.insert_or_assign(Make("a", 3));
  EXPECT_FALSE(added);
  EXPECT_EQ(it->first, "a");
  EXPECT_EQ(it->second->value, 3);
  EXPECT_TRUE(m.insert_or_assign(Make("b", 4)).second);

  EXPECT_EQ(Walk(m), (std::map<std::string, int>{{"a", 3}, {"b", 4}}));
  EXPECT_TRUE(m.contains("b"));
  EXPECT_EQ(m.count("zz"), 0u);
  EXPECT_EQ(m.find("zz"), m.end());
  EXPECT_THROW(m.at("zz"), std::out_of_range);

  EXPECT_EQ(m.erase("a"), 1u);
  EXPECT_EQ(m.erase("a"), 0u);
  m.erase(m.find("b"));
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.begin(), m.end());
}

TEST(IdMapTest, LargeMapWalksEveryEntryOnce) {
  IdMap<Thing> m;
  std::map<std::string, int> want;
  // Of 5000 entries, every third one is erased, which removes 1667 and leaves 3333.
  for (int i = 0; i < 5000; ++i) {
    m.emplace(Make("id" + std::to_string(i), i));
    want.emplace("id" + std::to_string(i), i);
  }
  for (int i = 0; i < 5000; i += 3) {
    m.erase("id" + std::to_string(i));
    want.erase("id" + std::to_string(i));
  }
  EXPECT_EQ(m.size(), want.size());
  EXPECT_EQ(Walk(m), want);
  // A walk alone would not notice an entry that is stored but can no longer be found by its id
  // after the erasures.
  for (const auto& [id, value] : want) EXPECT_EQ(m.at(id)->value, value);
}

}  // namespace
}  // namespace veltra::entity
