/*
 * Builds a sub-world and links it by ids with the gate that leads to it, then hands both over for
 * publishing. CreateWorldGate checks the request, makes the parent gate and passes it to
 * MakeSubWorld, which fills in the link fields on both sides. Until PublishBuilding gets them, the
 * objects are held by local variables alone, so an early return leaves the player and the current
 * world as they were.
 */
#include "internal/rules/world_gate_pair.h"

#include <mutex>
#include <utility>

#include "internal/domain/entity/building_kind.h"
#include "internal/rules/building_placement.h"
#include "internal/rules/player_world.h"
#include "pkg/utils/generate_id.h"

namespace veltra::rules {
namespace {

// Both gates made by the world-gate request carry this definition id; no
// definition of the game data is consulted.
constexpr std::string_view kGateDefID = "world_gate";

}  // namespace

entity::AmountMap DefaultResourceMap(const config::GameConfig& cfg) {
  entity::AmountMap resources;
  for (const auto& entry : cfg.DefaultResources) resources.insert_or_assign(entry.ResourceID, entry.Amount);
  return resources;
}

SubWorld MakeSubWorld(entity::Building& gate, std::string worldName, const std::string& playerID,
                      const std::string& parentWorldID, const entity::AmountMap& resources, std::string entryDefID) {
  SubWorld sub;
  sub.world = entity::NewWorld(utils::GenerateID(), std::move(worldName), playerID, parentWorldID);
  // With no default resources the world stays as NewWorld made it.
  if (!resources.empty()) sub.world->InitDefaultResources(resources);

  sub.entryGate =
      entity::NewBuilding(utils::GenerateID(), std::string(entity::kKindWorldGate), kEntryGateX, kEntryGateY);
  sub.entryGate->BuildingDefID = std::move(entryDefID);
  sub.entryGate->LinkedWorldID = parentWorldID;
  sub.entryGate->MirrorBuildingID = gate.ID;

  // The links cross: each gate names the world it leads to and the gate standing there.
  // DeleteWorld depends on this, matching LinkedWorldID against the parent's id for the entry gate
  // and against the deleted world's id for the parent's gate.
  gate.LinkedWorldID = sub.world->ID;
  gate.MirrorBuildingID = sub.entryGate->ID;

  // Nobody else can reach the new world yet; the lock only keeps the rule
  // that a workflow changes under its Mu.
  std::unique_lock lock(sub.world->Workflow->Mu);
  sub.world->Workflow->AddBuilding(sub.entryGate);
  return sub;
}

Result<GatePair> CreateWorldGate(const config::GameConfig& cfg, const domain::Store& store, std::string_view playerID,
                                 const std::string& worldName, double x, double y) {
  if (worldName.empty()) return Fail("world name required");
  auto bound = FindPlayerWorld(store, playerID);
  if (!bound) return std::unexpected(std::move(bound.error()));
  auto& [player, world] = *bound;

  auto gate = entity::NewBuilding(utils::GenerateID(), std::string(entity::kKindWorldGate), x, y);
  gate->BuildingDefID = kGateDefID;
  auto sub = MakeSubWorld(*gate, worldName, player->ID, world->ID, DefaultResourceMap(cfg), std::string(kGateDefID));
  // The ids are copied out first because the next statement moves gate and sub.world away.
  GatePair pair{.worldId = sub.world->ID, .parentGateId = gate->ID, .childGateId = sub.entryGate->ID};
  if (auto published = PublishBuilding(*player, *world, std::move(gate), std::move(sub.world)); !published) {
    return std::unexpected(std::move(published.error()));
  }
  return pair;
}

}  // namespace veltra::rules
