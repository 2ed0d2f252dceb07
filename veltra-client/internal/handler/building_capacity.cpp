/*
 * Works out buffer limits per resource: a producer's resources share one flat limit, while a
 * manufacturer's are the bound recipe's amounts times a multiplier. Both go through setters that
 * overwrite, so a resource listed twice keeps its last entry's value, not a sum.
 */
#include "internal/handler/building_capacity.h"

#include <limits>

namespace veltra::handler {

namespace {

std::int64_t SaturatingMul(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  // The product is clamped on the side of its true sign; a zero factor cannot overflow, so
  // differing signs here mean a negative product.
  return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

void SetFixed(entity::AmountMap& out, const std::vector<config::ResourceAmount>& list, std::int64_t capacity) {
  for (const auto& e : list) out.insert_or_assign(e.ResourceID, capacity);
}

void SetScaled(entity::AmountMap& out, const std::vector<config::ResourceAmount>& list, std::int64_t multiplier) {
  for (const auto& e : list) out.insert_or_assign(e.ResourceID, SaturatingMul(e.Amount, multiplier));
}

}  // namespace

BuildingCapacity ProducerCapacity(const config::ProducerConfig& producer) {
  BuildingCapacity c;
  SetFixed(c.input, producer.Inputs, kProducerBufferCapacity);
  SetFixed(c.output, producer.Outputs, kProducerBufferCapacity);
  return c;
}

std::optional<BuildingCapacity> ManufacturerCapacity(const config::GameConfig& cfg,
                                                     const config::ManufacturerConfig& manufacturer,
                                                     std::string_view boundRecipe) {
  const config::RecipeDef* recipe = cfg.FindRecipe(boundRecipe);
  if (recipe == nullptr) return std::nullopt;
  // Zero and negative sizes count as not set: a recipe amount of 3 then gives a limit of 30.
  const std::int64_t m = manufacturer.BufferSize > 0 ? manufacturer.BufferSize : kDefaultManufacturerMultiplier;
  BuildingCapacity c;
  SetScaled(c.input, recipe->Inputs, m);
  SetScaled(c.output, recipe->Outputs, m);
  return c;
}

}  // namespace veltra::handler
