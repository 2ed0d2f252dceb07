#include "internal/engine/world_payment.h"

#include "internal/engine/amount_math.h"

namespace veltra::engine {

bool TryPay(entity::World& world, const std::vector<config::ResourceAmount>& list) {
  auto lock = world.WriteLock();
  if (!HoldsAll(world.Inventory, list)) return false;
  TakeAll(world.Inventory, list);
  return true;
}

}  // namespace veltra::engine
