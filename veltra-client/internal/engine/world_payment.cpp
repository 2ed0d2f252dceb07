/*
 * Pays a cost list out of a world's inventory, keeping the write lock from the check until return.
 */
#include "internal/engine/world_payment.h"

#include "internal/rules/cost_list.h"

namespace veltra::engine {

bool TryPay(entity::World& world, const std::vector<config::ResourceAmount>& list) {
  auto lock = world.WriteLock();
  if (!rules::HoldsAll(world.Inventory, list)) return false;
  rules::TakeAll(world.Inventory, list);
  return true;
}

}  // namespace veltra::engine
