/*
 * Copies one building's state into the record that a full sync sends, then adds what the building
 * does not hold itself: the linked world's name, whether a gate leads to the parent world, and the
 * buffer capacities worked out from the game config. The additions touch only their own members,
 * so a building whose definition is not found still gives a complete entry apart from its
 * capacities.
 */
#include "internal/handler/building_entry.h"

#include "internal/domain/entity/building_kind.h"
#include "internal/rules/buffer_capacity.h"

namespace veltra::handler {

namespace {

// A manufacturer's bound recipe sets both maps; a producer block's
// non-empty list then replaces its side.
void SetCapacities(protocol::BuildingEntry& e, const config::GameConfig& cfg, const config::BuildingDef& def,
                   const entity::Building& b) {
  if (def.Manufacturer && !b.BoundRecipe.empty()) {
    // When no capacity comes back for the recipe, both maps stay as they were and the entry is
    // still sent.
    if (auto c = rules::ManufacturerCapacity(cfg, *def.Manufacturer, b.BoundRecipe)) {
      e.inputCapacity = std::move(c->input);
      e.outputCapacity = std::move(c->output);
    }
  }
  if (def.ProducerConfig) {
    auto c = rules::ProducerCapacity(*def.ProducerConfig);
    // An empty side keeps what the recipe set: if the recipe gave input 10 and the producer block
    // yields only an output map, input stays 10 and only the output is replaced.
    if (!c.input.empty()) e.inputCapacity = std::move(c.input);
    if (!c.output.empty()) e.outputCapacity = std::move(c.output);
  }
}

}  // namespace

protocol::BuildingEntry MakeBuildingEntry(const config::GameConfig& cfg, const entity::Player& player,
                                          const entity::World& world, const entity::Building& b) {
  protocol::BuildingEntry e{.id = b.ID,
                            .type = b.Type,
                            .buildingDefId = b.BuildingDefID,
                            .position = {b.X, b.Y},
                            .level = b.Level,
                            .status = b.Status,
                            .resourceType = b.ResourceType,
                            .boundRecipe = b.BoundRecipe,
                            .craftProgress = b.CraftProgress,
                            .craftStartTime = b.CraftStartTime,
                            .researchProgress = b.ResearchProgress,
                            .storageMode = b.StorageMode,
                            .resourceFilter = b.ResourceFilter,
                            .techId = b.TechID,
                            .inputBuffer = b.InputBuffer,
                            .outputBuffer = b.OutputBuffer,
                            .inputPorts = b.InputPorts,
                            .outputPorts = b.OutputPorts,
                            .linkedWorldId = b.LinkedWorldID,
                            .mirrorBuildingId = b.MirrorBuildingID};

  if (b.Type == entity::kKindWorldGate && !b.LinkedWorldID.empty()) {
    // The player's lock is released before the linked world's is taken.
    if (auto linked = player.GetWorld(b.LinkedWorldID)) e.linkedWorldName = linked->GetName();
    // A world without a parent gives false here, because the parent id is tested before it is
    // read.
    e.isEntry = world.ParentWorldID && *world.ParentWorldID == b.LinkedWorldID;
  }

  if (const config::BuildingDef* def = cfg.FindBuilding(b.BuildingDefID)) SetCapacities(e, cfg, *def, b);
  return e;
}

}  // namespace veltra::handler
