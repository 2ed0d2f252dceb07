#pragma once
// Amount arithmetic of the tick: float figures turned into amounts without
// ever converting a non-finite or out-of-range value, and moves between
// buffers.

#include <cstdint>
#include <string_view>

#include "internal/domain/entity/amount_map.h"

namespace veltra::engine {

// v truncated toward zero and clamped to the signed 64-bit range; NaN is 0.
std::int64_t TruncToAmount(double v) noexcept;

// rate units per second over elapsedMs, truncated, at least 1.
std::int64_t PerTickLimit(double ratePerSecond, std::int64_t elapsedMs) noexcept;

// Takes `amount` (above 0) of the resource out of one buffer and adds it to
// another; the caller has checked that `from` holds it.
void MoveAmount(entity::AmountMap& from, entity::AmountMap& to, std::string_view resourceID, std::int64_t amount);

}  // namespace veltra::engine
