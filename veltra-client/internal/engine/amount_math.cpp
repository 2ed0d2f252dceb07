/*
 * Turns floating-point rates into whole amounts within the signed 64-bit range and moves amounts
 * between two buffers.
 */
#include "internal/engine/amount_math.h"

#include <cmath>
#include <limits>
#include <string>

namespace veltra::engine {

std::int64_t TruncToAmount(double v) noexcept {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (std::isnan(v)) return 0;
  // Converting a double outside the integer's range is undefined behaviour. The test is >= because
  // 2^63 itself is one above the largest amount.
  if (v >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (v <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

std::int64_t PerTickLimit(double ratePerSecond, std::int64_t elapsedMs) noexcept {
  const std::int64_t limit = TruncToAmount(ratePerSecond * static_cast<double>(elapsedMs) / 1000.0);
  // The floor keeps short ticks moving: 10 per second over 50 ms is 0.5, which truncates to 0 and
  // becomes 1.
  return limit < 1 ? 1 : limit;
}

namespace {

void Subtract(entity::AmountMap& from, std::string_view resourceID, std::int64_t amount) {
  std::int64_t& have = from[resourceID];
  have = entity::SaturatingSub(have, amount);
}

}  // namespace

void MoveAmount(entity::AmountMap& from, entity::AmountMap& to, std::string_view resourceID, std::int64_t amount) {
  Subtract(from, resourceID, amount);
  entity::AddAmount(to, resourceID, amount);
}

}  // namespace veltra::engine
