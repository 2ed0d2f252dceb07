/*
 * Checks the world's inventory arithmetic, the copies it hands out and its clone. The tests build
 * worlds through NewWorld, change them through the resource methods and read them back by
 * GetResourceAmount or by a copy of the whole inventory. The inventory operations share one table,
 * while construction, lookup, capacity and cloning have tests of their own. Sums that leave the
 * 64-bit range stop at its ends, and an entry may be zero or negative.
 */
#include "internal/domain/entity/world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace veltra::entity {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(WorldTest, NewWorld) {
  // Read before the world is made, so it is a lower bound for CreatedAt, which must be in
  // system-clock milliseconds.
  const auto before =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  auto w = NewWorld("w1", "子世界", "p1", std::string("p1_root"));
  EXPECT_EQ(w->ID, "w1");
  EXPECT_EQ(w->GetName(), "子世界");
  EXPECT_EQ(w->PlayerID, "p1");
  EXPECT_EQ(w->ParentWorldID, "p1_root");
  ASSERT_NE(w->Workflow, nullptr);
  EXPECT_TRUE(w->Workflow->Buildings.empty());
  EXPECT_TRUE(w->GetInventory().empty());
  EXPECT_GE(w->CreatedAt, before);
  // A minute of slack allows for a slow run, yet a time in microseconds would still land far above
  // the bound.
  EXPECT_LE(w->CreatedAt, before + 60'000);
  EXPECT_FALSE(NewWorld("r", "主世界", "p", std::nullopt)->ParentWorldID.has_value());
}

// Each case starts from a fresh world holding `start` and applies `op`.
struct InventoryCase {
  std::string name;
  AmountMap start;
  std::function<bool(World&)> op;  // answers what the operation answered (true for void ones)
  // A refused removal answers false and takes nothing, so its `want` equals its `start`.
  bool wantAnswer;
  AmountMap want;
};

TEST(WorldTest, InventoryOperations) {
  const std::vector<InventoryCase> cases = {
      {"add creates",
       {},
       [](World& w) {
         w.AddResource("r", 5);
         return true;
       },
       true,
       {{"r", 5}}},
      {"add accumulates",
       {{"r", 2}},
       [](World& w) {
         w.AddResource("r", 5);
         return true;
       },
       true,
       {{"r", 7}}},
      {"negative add has no floor",
       {},
       [](World& w) {
         w.AddResource("r", -3);
         return true;
       },
       true,
       {{"r", -3}}},
      {"add saturates high",
       {{"r", kMax - 1}},
       [](World& w) {
         w.AddResource("r", 5);
         return true;
       },
       true,
       {{"r", kMax}}},
      {"add saturates low",
       {{"r", kMin + 1}},
       [](World& w) {
         // kMin + 1 - 5 lies below the 64-bit range, so the amount is held at kMin instead of
         // overflowing.
         w.AddResource("r", -5);
         return true;
       },
       true,
       {{"r", kMin}}},
      {"remove more than held", {{"r", 4}}, [](World& w) { return w.RemoveResource("r", 5); }, false, {{"r", 4}}},
      {"remove all keeps a zero entry",
       {{"r", 5}},
       [](World& w) { return w.RemoveResource("r", 5); },
       true,
       {{"r", 0}}},
      {"remove from absent", {}, [](World& w) { return w.RemoveResource("r", 1); }, false, {}},
      {"remove zero from absent creates zero", {}, [](World& w) { return w.RemoveResource("r", 0); }, true, {{"r", 0}}},
      {"remove negative adds, saturating",
       {{"r", kMax}},
       [](World& w) { return w.RemoveResource("r", -1); },
       true,
       {{"r", kMax}}},
      {"init replaces given, keeps others",
       {{"a", 3}, {"b", 7}},
       [](World& w) {
         // "a" becomes 10, not 3 + 10 = 13, and "b" stays at 7 because the new amounts don't name
         // it.
         w.InitDefaultResources({{"a", 10}});
         return true;
       },
       true,
       {{"a", 10}, {"b", 7}}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto w = NewWorld("w", "n", "p", std::nullopt);
    w->InitDefaultResources(tc.start);
    EXPECT_EQ(tc.op(*w), tc.wantAnswer);
    // Comparing whole maps tells a zero entry from an absent one: removing 5 of 5 leaves {"r", 0},
    // while a refused removal from nothing must leave no key.
    EXPECT_EQ(w->GetInventory(), tc.want);
  }
}

TEST(WorldTest, GetResourceAmount) {
  auto w = NewWorld("w", "n", "p", std::nullopt);
  w->AddResource("iron", 12);
  EXPECT_EQ(w->GetResourceAmount("iron"), 12);
  EXPECT_EQ(w->GetResourceAmount("gold"), 0);
  EXPECT_FALSE(w->GetInventory().contains("gold"));  // a lookup adds nothing
}

TEST(WorldTest, GetTotalStorageCapacity) {
  auto w = NewWorld("w", "n", "p", std::nullopt);
  // The 1000 iron must not enter the result: capacity is the sum of the two arguments, 75 + 50 =
  // 125, whatever the stock.
  w->AddResource("iron", 1000);
  EXPECT_EQ(w->GetTotalStorageCapacity(75, 50), 125);
  EXPECT_EQ(w->GetTotalStorageCapacity(kMax, 1), kMax);
  // A negative sum is returned as it is, with no floor at zero.
  EXPECT_EQ(w->GetTotalStorageCapacity(-10, 3), -7);
}

TEST(WorldTest, InventoryCopyIsDetached) {
  auto w = NewWorld("w", "n", "p", std::nullopt);
  w->AddResource("r", 1);
  auto inv = w->GetInventory();
  inv["r"] = 50;
  EXPECT_EQ(w->GetResourceAmount("r"), 1);
}

TEST(WorldTest, CloneIsDeep) {
  auto w = NewWorld("w", "name", "p", std::string("parent"));
  w->AddResource("iron", 3);
  // The handle is kept so that the original building's buffer can be read after the clone's has
  // been changed.
  auto b = NewBuilding("b", "warehouse", 0, 0);
  b->InputBuffer["iron"] = 1;
  w->Workflow->AddBuilding(b);

  auto c = w->Clone();
  EXPECT_EQ(c->ID, "w");
  EXPECT_EQ(c->GetName(), "name");
  EXPECT_EQ(c->PlayerID, "p");
  EXPECT_EQ(c->ParentWorldID, "parent");
  EXPECT_EQ(c->CreatedAt, w->CreatedAt);
  EXPECT_NE(c->Workflow.get(), w->Workflow.get());

  // Inventory, name and a building's buffer are changed in the clone first; a shallow copy of the
  // workflow would show the 8 in the original building too.
  c->AddResource("iron", 10);
  c->SetName("other");
  c->Workflow->FindBuilding("b")->InputBuffer["iron"] = 8;
  EXPECT_EQ(w->GetResourceAmount("iron"), 3);
  EXPECT_EQ(w->GetName(), "name");
  EXPECT_EQ(b->InputBuffer.at("iron"), 1);

  // The other direction: a change to the original after cloning must not reach the clone.
  w->AddResource("copper", 1);
  EXPECT_FALSE(c->GetInventory().contains("copper"));
  EXPECT_FALSE(NewWorld("r", "n", "p", std::nullopt)->Clone()->ParentWorldID.has_value());
}

}  // namespace
}  // namespace veltra::entity
