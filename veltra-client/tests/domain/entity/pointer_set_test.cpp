#include "internal/domain/entity/pointer_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace veltra::entity {
namespace {

struct Item {
  int key;
};

// Keys below 100 all hash to the table's last slot, so their probe runs
// wrap round to the start; other keys spread.
struct ByKey {
  int operator()(const Item& i) const noexcept { return i.key; }
  std::size_t Hash(int key) const noexcept {
    return key < 100 ? ~std::size_t{0} : static_cast<std::size_t>(key) * 0x9E3779B97F4A7C15ULL;
  }
};

using Set = PointerSet<Item*, ByKey>;

// Every key the reference holds is found at its own item, and nothing else.
void ExpectSame(const Set& set, const std::unordered_map<int, Item*>& want) {
  ASSERT_EQ(set.size(), want.size());
  for (const auto& [key, item] : want) {
    const std::size_t pos = set.Find(key);
    ASSERT_NE(pos, Set::npos) << key;
    EXPECT_EQ(set.At(pos), item) << key;
  }
  std::size_t walked = 0;
  for (std::size_t pos = set.Occupied(0); pos < set.capacity(); pos = set.Occupied(pos + 1)) ++walked;
  EXPECT_EQ(walked, want.size());
}

TEST(PointerSetTest, InsertFindEraseAgreeWithAMap) {
  struct Case {
    const char* name;
    int keyRange;  // keys drawn from [0, keyRange)
    int rounds;
  };
  const Case cases[] = {
      {"colliding keys wrap round the table", 100, 2000},
      {"mixed", 400, 5000},
      {"spread keys", 100000, 20000},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    std::vector<std::unique_ptr<Item>> items;
    for (int k = 0; k < tc.keyRange; ++k) items.push_back(std::make_unique<Item>(Item{k}));
    Set set;
    std::unordered_map<int, Item*> want;
    std::mt19937 rng(7);
    for (int round = 0; round < tc.rounds; ++round) {
      const int key = static_cast<int>(rng() % static_cast<unsigned>(tc.keyRange));
      if (rng() % 3 == 0) {
        const std::size_t pos = set.Find(key);
        ASSERT_EQ(pos != Set::npos, want.contains(key)) << key;
        if (pos != Set::npos) {
          EXPECT_EQ(set.EraseAt(pos), want[key]);
        }
        want.erase(key);
      } else {
        auto [pos, added] = set.Insert(items[static_cast<std::size_t>(key)].get());
        EXPECT_EQ(added, !want.contains(key)) << key;
        EXPECT_EQ(set.At(pos)->key, key);
        want.emplace(key, items[static_cast<std::size_t>(key)].get());
      }
      if (round % 97 == 0) ExpectSame(set, want);
    }
    ExpectSame(set, want);
  }
}

// Two items per key: each store puts one of them in place of whatever held
// its key, as a map's insert_or_assign does; prefetching changes nothing.
TEST(PointerSetTest, InsertOrAssignReplacesWhatHeldTheKey) {
  for (const int keyRange : {100, 100000}) {
    SCOPED_TRACE(keyRange);
    std::vector<std::unique_ptr<Item>> items;
    for (int k = 0; k < 2 * keyRange; ++k) items.push_back(std::make_unique<Item>(Item{k % keyRange}));
    Set set;
    set.Prefetch(1);  // an empty table has nothing to load
    set.PrefetchPointee(1);
    std::unordered_map<int, Item*> want;
    std::mt19937 rng(11);
    for (int round = 0; round < 5000; ++round) {
      Item* item = items[rng() % items.size()].get();
      set.Prefetch(item->key);
      set.PrefetchPointee(item->key);
      auto [pos, added] = set.InsertOrAssign(item);
      EXPECT_EQ(added, !want.contains(item->key)) << item->key;
      EXPECT_EQ(set.At(pos), item);
      want.insert_or_assign(item->key, item);
      if (round % 97 == 0) ExpectSame(set, want);
    }
    ExpectSame(set, want);
  }
}

TEST(PointerSetTest, ReserveCopyAndMove) {
  std::vector<std::unique_ptr<Item>> items;
  for (int k = 0; k < 50; ++k) items.push_back(std::make_unique<Item>(Item{k * 7 + 100}));
  Set set;
  set.Reserve(50);
  const std::size_t reserved = set.capacity();
  std::unordered_map<int, Item*> want;
  for (auto& i : items) {
    set.Insert(i.get());
    want.emplace(i->key, i.get());
  }
  EXPECT_EQ(set.capacity(), reserved);  // no growth once reserved

  Set copy = set;
  set.EraseAt(set.Find(100));
  ExpectSame(copy, want);
  Set moved = std::move(copy);
  ExpectSame(moved, want);
  moved.Clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(moved.Find(100), Set::npos);
}

}  // namespace
}  // namespace veltra::entity
