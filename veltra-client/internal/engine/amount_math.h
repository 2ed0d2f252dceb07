#pragma once
// Amount arithmetic of the tick: float figures turned into amounts without
// ever converting a non-finite or out-of-range value, and checks of cost
// lists that may name one resource more than once.

#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/config/resource_amount.h"
#include "internal/domain/entity/amount_map.h"

namespace veltra::engine {

// v truncated toward zero and clamped to the signed 64-bit range; NaN is 0.
std::int64_t TruncToAmount(double v) noexcept;

// rate units per second over elapsedMs, truncated, at least 1.
std::int64_t PerTickLimit(double ratePerSecond, std::int64_t elapsedMs) noexcept;

// The sum of every entry of the list for that resource.
std::int64_t TotalOf(const std::vector<config::ResourceAmount>& list, std::string_view resourceID) noexcept;

// Whether the map holds, for every resource of the list, at least the total
// the list names of it.
bool HoldsAll(const entity::AmountMap& have, const std::vector<config::ResourceAmount>& list) noexcept;

// Takes `amount` (above 0) of the resource out of one buffer and adds it to
// another; the caller has checked that `from` holds it.
// Subtracts every amount of the list from the map, in list order.
void TakeAll(entity::AmountMap& from, const std::vector<config::ResourceAmount>& list);

void MoveAmount(entity::AmountMap& from, entity::AmountMap& to, std::string_view resourceID, std::int64_t amount);

}  // namespace veltra::engine
