/*
 * Totals, checks and deducts resource lists against a map of amounts, with saturating arithmetic
 * so that extreme amounts do not wrap around.
 */
#include "internal/rules/cost_list.h"

namespace veltra::rules {

std::int64_t TotalOf(const std::vector<config::ResourceAmount>& list, std::string_view resourceID) noexcept {
  std::int64_t total = 0;
  for (const auto& e : list) {
    if (e.ResourceID == resourceID) total = entity::SaturatingAdd(total, e.Amount);
  }
  return total;
}

bool HoldsAll(const entity::AmountMap& have, const std::vector<config::ResourceAmount>& list) noexcept {
  for (const auto& e : list) {
    // Compares with the total, not the single entry: for a list of iron 5 and iron 3, a stock of 6
    // covers each entry but fails against 8.
    if (entity::AmountOf(have, e.ResourceID) < TotalOf(list, e.ResourceID)) return false;
  }
  return true;
}

void TakeAll(entity::AmountMap& from, const std::vector<config::ResourceAmount>& list) {
  for (const auto& e : list) {
    std::int64_t& have = from[e.ResourceID];
    have = entity::SaturatingSub(have, e.Amount);
  }
}

}  // namespace veltra::rules
