/*
 * Finds the player's current world, locks its workflow for writing, looks the building up and
 * applies the requested members to it, all within that one lock. The one step of the change that
 * can fail, renaming a linked world, runs before any building field is written, which is what
 * makes a failure leave the building untouched.
 */
#include "internal/rules/building_config.h"

#include <mutex>
#include <utility>

#include "internal/domain/entity/building_kind.h"
#include "internal/rules/player_world.h"
#include "internal/rules/rules.h"

namespace veltra::rules {
namespace {

// Caller holds the world's workflow lock for writing; nothing changes when
// this fails.
Result<void> ApplyBuildingConfig(const logger::Logger& log, const entity::Player& player, const entity::World& world,
                                 entity::Building& b, BuildingConfigChange& change) {
  // A name sent for a building of another kind is ignored, even an empty one, and the other
  // members still apply. A new step that can fail belongs up here, before the first assignment.
  if (change.worldName && b.Type == entity::kKindWorldGate) {
    if (change.worldName->empty()) return Fail("world name cannot be empty");
    auto linked = player.GetWorld(b.LinkedWorldID);
    if (!linked) return Fail(kLinkedWorldNotFound);
    std::string old = linked->GetName();
    linked->SetName(*change.worldName);
    log.Info("Updated world name from", old, "to", *change.worldName, "for world gate", b.ID, "in world",
             world.GetName());
  }
  if (change.recipeId) {
    // Progress is reset even when the same recipe is sent again, because the old value is not
    // compared.
    b.BoundRecipe = std::move(*change.recipeId);
    b.CraftProgress = 0;
  }
  if (change.techId) {
    b.TechID = std::move(*change.techId);
    b.ResearchProgress = 0;
  }
  // An empty string is a given value too: it clears the field, while nullopt leaves it alone.
  if (change.resourceId) b.ResourceType = std::move(*change.resourceId);
  if (change.storageMode) b.StorageMode = std::move(*change.storageMode);
  if (change.resourceFilter) b.ResourceFilter = std::move(*change.resourceFilter);
  // The flag is needed because (0, 0) is itself a valid pair of coordinates.
  if (change.hasPosition) {
    b.X = change.x;
    b.Y = change.y;
  }
  return {};
}

}  // namespace

Result<void> UpdateBuildingConfig(const logger::Logger& log, const domain::Store& store, std::string_view playerID,
                                  std::string_view buildingID, BuildingConfigChange change) {
  auto bound = FindPlayerWorld(store, playerID);
  if (!bound) return std::unexpected(std::move(bound.error()));
  auto& [player, world] = *bound;
  entity::Workflow& wf = *world->Workflow;

  std::unique_lock lock(wf.Mu);
  entity::Building* b = wf.FindBuilding(buildingID);
  if (b == nullptr) return Fail(kBuildingNotFound);
  return ApplyBuildingConfig(log, *player, *world, *b, change);
}

}  // namespace veltra::rules
