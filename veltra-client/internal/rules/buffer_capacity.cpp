/*
 * Works out buffer limits along two separate paths. The tick's path asks for one resource at a
 * time and picks the figure by the building's kind, with the definition's own block consulted for
 * gates and trash and the active technology for research. The interface's path builds whole maps
 * from a producer block or a bound recipe, or gives a single figure for a gate port or the
 * inventory. The two do not always agree: a gate with buffer size 0 is 0 for the tick and 100 for
 * the interface.
 */
#include "internal/rules/buffer_capacity.h"

#include <limits>
#include <vector>

#include "internal/config/resource_amount.h"
#include "internal/domain/entity/building_kind.h"
#include "internal/rules/cost_list.h"

namespace veltra::rules {
namespace {

// Used when no technology is active, when its id is unknown, and for a resource its cost does not
// list.
constexpr std::int64_t kResearchDefaultCapacity = 100;
constexpr std::int64_t kStorageAccessCapacity = 1000;
constexpr std::int64_t kWarehouseBufferCapacity = 50;
// The warehouse definition whose storage block sets the inventory capacity.
constexpr std::string_view kWarehouseDefID = "仓库";
constexpr std::int64_t kStorageUpgradeBonus = 50;

// The tick takes a gate block's size as it is, 0 included.
std::int64_t GateSize(const config::BuildingDef& def) {
  return def.WorldGateConfig ? def.WorldGateConfig->BufferSize : kDefaultBlockCapacity;
}

// Multiplies without signed overflow, which would be undefined behaviour, and stops at the nearest
// end of the range instead. A product with a zero factor cannot overflow, so comparing the signs
// is enough to choose the end: a huge amount times 10 gives the maximum, a hugely negative one
// times 10 the minimum.
std::int64_t SaturatingMul(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

// A resource named twice still ends up with one entry, since each write replaces the last.
void SetFixed(entity::AmountMap& out, const std::vector<config::ResourceAmount>& list, std::int64_t capacity) {
  for (const auto& e : list) out.insert_or_assign(e.ResourceID, capacity);
}

// Unlike a sum, a resource named twice keeps the figure of its last entry: amounts 2 and 3 with
// multiplier 10 give 30, not 50.
void SetScaled(entity::AmountMap& out, const std::vector<config::ResourceAmount>& list, std::int64_t multiplier) {
  for (const auto& e : list) out.insert_or_assign(e.ResourceID, SaturatingMul(e.Amount, multiplier));
}

}  // namespace

std::int64_t ResearchInputCapacityHeld(const config::GameConfig& cfg, const entity::Player& player,
                                       std::string_view resourceID) {
  if (!player.ActiveResearch || player.ActiveResearch->TechID.empty()) return kResearchDefaultCapacity;
  const config::TechDef* tech = cfg.FindTech(player.ActiveResearch->TechID);
  if (!tech) return kResearchDefaultCapacity;
  // Kept apart from the total, so that a listed resource whose amounts add up to 0 gets 0 and not
  // the default of 100.
  bool listed = false;
  for (const auto& e : tech->ResearchCost) listed = listed || e.ResourceID == resourceID;
  // A cost naming the resource twice needs the total of both.
  return listed ? TotalOf(tech->ResearchCost, resourceID) : kResearchDefaultCapacity;
}

std::int64_t getInputBufferCapacity(const config::GameConfig& cfg, const entity::Player& player,
                                    const entity::Building& b, std::string_view resourceID) {
  return InputBufferCapacity(cfg, cfg.FindBuilding(b.BuildingDefID), player, b, resourceID);
}

std::int64_t InputBufferCapacity(const config::GameConfig& cfg, const config::BuildingDef* def,
                                 const entity::Player& player, const entity::Building& b, std::string_view resourceID) {
  // This test comes before the kind, so a storage access whose definition is unknown gets 6, not
  // 1000.
  if (!def) return kDefaultBufferCapacity;
  const std::string_view kind = b.Type;
  if (kind == entity::kKindResearch) {
    // ActiveResearch is read under this lock, which lasts until the figure has been computed. No
    // other kind reads the player, so the rest take no lock.
    auto lock = player.ReadLock();
    return ResearchInputCapacityHeld(cfg, player, resourceID);
  }
  if (kind == entity::kKindStorageAccess) return kStorageAccessCapacity;
  if (kind == entity::kKindWarehouse) return kWarehouseBufferCapacity;
  if (kind == entity::kKindWorldGate) return GateSize(*def);
  if (kind == entity::kKindTrash) return def->TrashConfig ? def->TrashConfig->BufferSize : kDefaultBlockCapacity;
  return kDefaultBufferCapacity;  // producers with or without a producer block, and unknown kinds
}

std::int64_t getOutputBufferCapacity(const config::GameConfig& cfg, const entity::Building& b,
                                     std::string_view /*resourceID*/) {
  return OutputBufferCapacity(cfg.FindBuilding(b.BuildingDefID), b);
}

std::int64_t OutputBufferCapacity(const config::BuildingDef* def, const entity::Building& b) {
  if (!def) return kDefaultBufferCapacity;
  const std::string_view kind = b.Type;
  if (kind == entity::kKindStorageAccess) return kStorageAccessCapacity;
  if (kind == entity::kKindWarehouse) return kWarehouseBufferCapacity;
  if (kind == entity::kKindWorldGate) return GateSize(*def);
  // Trash takes goods in but has no room for output, whatever its buffer size. A research building
  // has no case here and gets the default of 6.
  if (kind == entity::kKindTrash) return 0;
  return kDefaultBufferCapacity;
}

BuildingCapacity ProducerCapacity(const config::ProducerConfig& producer) {
  BuildingCapacity c;
  SetFixed(c.input, producer.Inputs, kDefaultBufferCapacity);
  SetFixed(c.output, producer.Outputs, kDefaultBufferCapacity);
  return c;
}

std::optional<BuildingCapacity> ManufacturerCapacity(const config::GameConfig& cfg,
                                                     const config::ManufacturerConfig& manufacturer,
                                                     std::string_view boundRecipe) {
  const config::RecipeDef* recipe = cfg.FindRecipe(boundRecipe);
  if (recipe == nullptr) return std::nullopt;
  // A negative size counts as not set, just like 0. With size 5 a recipe input of 3 gets 15; with
  // size 0 it gets 30.
  const std::int64_t m = manufacturer.BufferSize > 0 ? manufacturer.BufferSize : kDefaultManufacturerMultiplier;
  BuildingCapacity c;
  SetScaled(c.input, recipe->Inputs, m);
  SetScaled(c.output, recipe->Outputs, m);
  return c;
}

std::int64_t InventoryCapacity(const config::GameConfig& cfg, const entity::World& world, bool upgraded) {
  const config::BuildingDef* def = cfg.FindBuilding(kWarehouseDefID);
  const std::int64_t base = def ? StorageCapacity(*def) : kDefaultStorageCapacity;
  // Base and bonus are handed over separately, and the world combines them. Without a warehouse
  // definition and with the upgrade they are 75 and 50.
  return world.GetTotalStorageCapacity(base, upgraded ? kStorageUpgradeBonus : 0);
}

std::int64_t GatePortCapacity(const config::WorldGateConfig& gate) {
  return gate.BufferSize != 0 ? gate.BufferSize : kDefaultBlockCapacity;
}

}  // namespace veltra::rules
