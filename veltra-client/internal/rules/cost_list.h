#pragma once
// Cost and product lists of the game data may name one resource more than
// once; these rules count such a resource at the total of its entries.
// They take no lock: the caller holds the lock guarding the map.

#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/config/resource_amount.h"
#include "internal/domain/entity/amount_map.h"

namespace veltra::rules {

// The sum of every entry of the list for that resource.
std::int64_t TotalOf(const std::vector<config::ResourceAmount>& list, std::string_view resourceID) noexcept;

// Whether the map holds, for every resource of the list, at least the total
// the list names of it.
bool HoldsAll(const entity::AmountMap& have, const std::vector<config::ResourceAmount>& list) noexcept;

// Subtracts every amount of the list from the map, in list order.
void TakeAll(entity::AmountMap& from, const std::vector<config::ResourceAmount>& list);

}  // namespace veltra::rules
