/*
 * Decides how much of one resource a building's input or output buffer takes, chosen by the
 * building's kind. The overloads that take only the building look its definition up and pass it on
 * to those that take the definition, where the choice is made. A missing definition gives the
 * default before the kind is considered. Research input is the one figure that depends on the
 * player, through the cost of the active technology, and so the one that needs the player's lock.
 */
#include "internal/engine/buffer_capacity.h"

#include "internal/domain/entity/building_kind.h"
#include "internal/engine/amount_math.h"

namespace veltra::engine {
namespace {

constexpr std::int64_t kResearchDefaultCapacity = 100;
constexpr std::int64_t kStorageAccessCapacity = 1000;
constexpr std::int64_t kWarehouseBufferCapacity = 50;
constexpr std::int64_t kBlockDefaultCapacity = 100;

std::int64_t GateSize(const config::BuildingDef& def) {
  return def.WorldGateConfig ? def.WorldGateConfig->BufferSize : kBlockDefaultCapacity;
}

}  // namespace

std::int64_t ResearchInputCapacityHeld(const config::GameConfig& cfg, const entity::Player& player,
                                       std::string_view resourceID) {
  // No active research, an empty technology id and an unknown technology all give the same default
  // of 100.
  if (!player.ActiveResearch || player.ActiveResearch->TechID.empty()) return kResearchDefaultCapacity;
  const config::TechDef* tech = cfg.FindTech(player.ActiveResearch->TechID);
  if (!tech) return kResearchDefaultCapacity;
  // Kept apart from the total so that a listed resource whose amounts add up to 0 gets 0, not the
  // default. With a cost of 30 and 20 of one resource the answer is 50; a resource not in the cost
  // gets 100.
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
                                 const entity::Player& player, const entity::Building& b,
                                 std::string_view resourceID) {
  if (!def) return DefaultBufferCapacity;
  const std::string_view kind = b.Type;
  if (kind == entity::kKindResearch) {
    // Taken in this branch alone. A shared_mutex must not be locked again by a thread that already
    // holds it, hence the caller may not hold the player's lock.
    auto lock = player.ReadLock();
    return ResearchInputCapacityHeld(cfg, player, resourceID);
  }
  if (kind == entity::kKindStorageAccess) return kStorageAccessCapacity;
  if (kind == entity::kKindWarehouse) return kWarehouseBufferCapacity;
  if (kind == entity::kKindWorldGate) return GateSize(*def);
  if (kind == entity::kKindTrash) return def->TrashConfig ? def->TrashConfig->BufferSize : kBlockDefaultCapacity;
  return DefaultBufferCapacity;  // producers with or without a producer block, and unknown kinds
}

std::int64_t getOutputBufferCapacity(const config::GameConfig& cfg, const entity::Building& b,
                                     std::string_view /*resourceID*/) {
  return OutputBufferCapacity(cfg.FindBuilding(b.BuildingDefID), b);
}

// Research has no branch of its own here, so its output falls to the default like a producer's.
std::int64_t OutputBufferCapacity(const config::BuildingDef* def, const entity::Building& b) {
  if (!def) return DefaultBufferCapacity;
  const std::string_view kind = b.Type;
  if (kind == entity::kKindStorageAccess) return kStorageAccessCapacity;
  if (kind == entity::kKindWarehouse) return kWarehouseBufferCapacity;
  if (kind == entity::kKindWorldGate) return GateSize(*def);
  // Trash has room for input but none for output.
  if (kind == entity::kKindTrash) return 0;
  return DefaultBufferCapacity;
}

}  // namespace veltra::engine
