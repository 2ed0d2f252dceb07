/*
 * Moves goods between the world's inventory and a building: the base cost out when placing,
 * buffers and base cost back in when deleting.
 */
#include "internal/rules/building_cost.h"

#include "internal/domain/entity/amount_map.h"

namespace veltra::rules {

Result<void> DeductBaseCost(entity::World& world, const config::BuildingDef& def) {
  for (const auto& e : def.BaseCost) {
    if (e.Amount > world.GetResourceAmount(e.ResourceID)) return Fail("insufficient resources");
  }
  // Runs only after the loop above has passed every entry; an amount of 9 is added as -9.
  for (const auto& e : def.BaseCost) world.AddResource(e.ResourceID, entity::SaturatingSub(0, e.Amount));
  return {};
}

void Refund(entity::World& world, const entity::Building& b, const config::GameConfig& cfg) {
  // Entries of 0 or less are skipped, so a bad buffer entry cannot take stock away.
  for (const auto& [id, amount] : b.InputBuffer) {
    if (amount > 0) world.AddResource(id, amount);
  }
  for (const auto& [id, amount] : b.OutputBuffer) {
    if (amount > 0) world.AddResource(id, amount);
  }
  // Without a definition there is no cost to give back, yet the buffers have already been
  // refunded.
  if (const config::BuildingDef* def = cfg.FindBuilding(b.BuildingDefID)) {
    for (const auto& e : def->BaseCost) world.AddResource(e.ResourceID, e.Amount);
  }
}

}  // namespace veltra::rules
