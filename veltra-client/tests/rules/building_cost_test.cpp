/*
 * Checks the two halves of paying for a building: DeductBaseCost takes the base cost out of a
 * world's inventory, and Refund returns it along with what the building's buffers hold. Both run
 * here with the world's workflow mutex held exclusively, and the resulting inventory is compared
 * as a whole map.
 */
#include "internal/rules/building_cost.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "internal/domain/entity/world.h"

namespace veltra::rules {
namespace {

std::shared_ptr<entity::World> WorldWith(const entity::AmountMap& stock) {
  auto world = entity::NewWorld("w", "w", "p", std::nullopt);
  world->InitDefaultResources(stock);
  return world;
}

TEST(DeductBaseCostTest, PaysEveryEntryOrNone) {
  struct Case {
    std::string name;
    entity::AmountMap stock;
    std::vector<config::ResourceAmount> cost;
    bool wantPaid;
    entity::AmountMap wantStock;
  };
  // A resource used up stays in the inventory as an entry of 0, as coal does in the first case.
  // The short entry comes last in the failing cases, so paying entry by entry without checking
  // them all first would leave iron at 6 instead of 10.
  const std::vector<Case> cases = {
      {"exactly enough", {{"iron", 10}, {"coal", 3}}, {{"iron", 4}, {"coal", 3}}, true, {{"iron", 6}, {"coal", 0}}},
      {"the last entry short",
       {{"iron", 10}, {"coal", 2}},
       {{"iron", 4}, {"coal", 3}},
       false,
       {{"iron", 10}, {"coal", 2}}},
      {"an entry the world never had", {{"iron", 10}}, {{"iron", 1}, {"gold", 1}}, false, {{"iron", 10}}},
      {"no cost", {{"iron", 1}}, {}, true, {{"iron", 1}}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto world = WorldWith(tc.stock);
    config::BuildingDef def;
    def.BaseCost = tc.cost;
    std::unique_lock lock(world->Workflow->Mu);
    auto paid = DeductBaseCost(*world, def);
    EXPECT_EQ(paid.has_value(), tc.wantPaid);
    if (!paid) {
      EXPECT_EQ(paid.error().text, "insufficient resources");
    }
    EXPECT_EQ(world->GetInventory(), tc.wantStock);
  }
}

TEST(RefundTest, GivesBackWhatTheBuffersHoldAndTheBaseCost) {
  config::GameConfig cfg;
  config::BuildingDef def;
  def.BaseCost = {{"iron", 5}, {"coal", 1}};
  cfg.Buildings.emplace("smelter", def);

  struct Case {
    std::string name;
    std::string defID;
    entity::AmountMap want;
  };
  // Iron comes from two sources: 3 in the input buffer plus 5 of base cost make 8. Gear comes from
  // the output buffer alone and coal from the cost alone.
  const std::vector<Case> cases = {
      {"known definition", "smelter", {{"iron", 8}, {"gear", 3}, {"coal", 1}}},
      // Without a definition only the buffers come back.
      {"unknown definition", "gone", {{"iron", 3}, {"gear", 3}}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The world starts empty, so its inventory afterwards is exactly the refund.
    auto world = WorldWith({});
    auto b = entity::NewBuilding("b", "producer", 0, 0);
    b->BuildingDefID = tc.defID;
    // Empty and negative entries give nothing and leave no entry behind.
    b->InputBuffer = {{"iron", 3}, {"lead", 0}, {"tin", -2}};
    b->OutputBuffer = {{"gear", 3}};
    std::unique_lock lock(world->Workflow->Mu);
    Refund(*world, *b, cfg);
    // Comparing whole maps also catches a stray zero entry for lead or tin.
    EXPECT_EQ(world->GetInventory(), tc.want);
  }
}

}  // namespace
}  // namespace veltra::rules
