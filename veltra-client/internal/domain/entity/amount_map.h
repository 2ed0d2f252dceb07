#pragma once
// Resource id -> signed 64-bit amount: inventories and building buffers.
// Amount arithmetic saturates at the 64-bit limits; a huge stock never wraps
// round to a negative one.

#include <cstdint>
#include <limits>
#include <string_view>

#include "internal/domain/entity/string_map.h"

namespace veltra::entity {

using AmountMap = StringMap<std::int64_t>;

constexpr std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

constexpr std::int64_t SaturatingSub(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t diff = 0;
  if (!__builtin_sub_overflow(a, b, &diff)) return diff;
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// The entry's amount, 0 when absent. Never allocates.
inline std::int64_t AmountOf(const AmountMap& m, std::string_view id) noexcept {
  auto it = m.find(id);
  return it == m.end() ? 0 : it->second;
}

// Adds delta (negative subtracts, no floor) to the entry, creating it.
// Allocates only when the entry is new.
inline void AddAmount(AmountMap& m, std::string_view id, std::int64_t delta) {
  if (auto it = m.find(id); it != m.end()) {
    it->second = SaturatingAdd(it->second, delta);
  } else {
    m.emplace(std::string(id), delta);
  }
}

}  // namespace veltra::entity
