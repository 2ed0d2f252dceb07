#pragma once
// Paying a list of amounts out of a world inventory as one step.

#include <vector>

#include "internal/config/resource_amount.h"
#include "internal/domain/entity/world.h"

namespace veltra::engine {

// Under the world's lock: when the inventory holds the list's total of every
// resource, subtracts each amount in list order and answers true; otherwise
// changes nothing and answers false. One lock for check and payment, so a
// request changing the inventory meanwhile can never leave a payment half
// made. The caller holds no world or player lock.
bool TryPay(entity::World& world, const std::vector<config::ResourceAmount>& list);

}  // namespace veltra::engine
