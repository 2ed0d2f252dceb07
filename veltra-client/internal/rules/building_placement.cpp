/*
 * Places and deletes buildings in the player's current world. Placing resolves the definition and
 * the world, takes the cost, builds the new objects while nobody else can reach them, and
 * publishes building and sub-world together as the last step. Deleting refunds the building and
 * takes it out under the world's workflow lock, then releases that lock before removing the worlds
 * below. The workflow lock comes before the player's lock wherever both are held.
 */
#include "internal/rules/building_placement.h"

#include <mutex>
#include <optional>
#include <utility>

#include "internal/domain/entity/building_kind.h"
#include "internal/rules/building_cost.h"
#include "internal/rules/building_type_mapping.h"
#include "internal/rules/player_world.h"
#include "internal/rules/rules.h"
#include "internal/rules/world_cascade.h"
#include "internal/rules/world_gate_pair.h"
#include "pkg/utils/generate_id.h"

namespace veltra::rules {
namespace {

// Every world made by placing a gate starts with this name.
constexpr std::string_view kSubWorldName = "子世界";

// The sub-world and entry gate of a newly placed gate, ready to publish.
SubWorld PrepareGateSubWorld(const logger::Logger& log, entity::Building& gate, const entity::Player& player,
                             const entity::World& current, const config::GameConfig& cfg) {
  log.Info("Creating world gate building, auto-creating sub-world...");
  SubWorld sub = MakeSubWorld(gate, std::string(kSubWorldName), player.ID, current.ID, DefaultResourceMap(cfg),
                              gate.BuildingDefID);
  log.Info("Generated sub-world ID:", sub.world->ID);
  log.Info("Default resources count:", cfg.DefaultResources.size());
  for (const auto& e : cfg.DefaultResources) log.Info("Adding default resource:", e.ResourceID, "=", e.Amount);
  if (cfg.DefaultResources.empty()) log.Warn("No default resources found in config!");
  log.Info("Set parent gate LinkedWorldID:", gate.LinkedWorldID);
  log.Info("Generated child gate ID:", sub.entryGate->ID);
  return sub;
}

}  // namespace

Result<void> PublishBuilding(entity::Player& player, entity::World& world, std::shared_ptr<entity::Building> building,
                             std::shared_ptr<entity::World> subWorld) {
  std::unique_lock lock(world.Workflow->Mu);
  // Checked under the workflow lock, so the answer still holds when the building is added. It
  // compares the object and not only the id: another world registered under the same id also
  // counts as gone.
  if (player.GetWorld(world.ID).get() != &world) return Fail(kNoCurrentWorld);
  // Building and sub-world go in under the same lock, so whoever holds it sees both or neither.
  world.Workflow->AddBuilding(std::move(building));
  if (subWorld) player.AddWorld(std::move(subWorld));
  return {};
}

Result<std::string> PlaceBuilding(const logger::Logger& log, const config::GameConfig& cfg, const domain::Store& store,
                                  std::string_view playerID, const std::string& defID, double x, double y,
                                  bool deductCost) {
  // The definition is looked up before the player, so an unknown id is reported even for a player
  // who is not logged in.
  const config::BuildingDef* def = cfg.FindBuilding(defID);
  if (def == nullptr) return Fail("unknown building: " + defID);
  const std::string_view kind = mapConfigTypeToEntityType(def->Type);

  auto bound = FindPlayerWorld(store, playerID);
  if (!bound) return std::unexpected(std::move(bound.error()));
  auto& [player, world] = *bound;

  if (deductCost && !def->BaseCost.empty()) {
    Result<void> paid;
    {
      // The inner block ends this lock before PublishBuilding locks the same mutex; holding on to
      // it would block this thread on itself. The result is declared outside so that it outlives
      // the lock.
      std::unique_lock lock(world->Workflow->Mu);
      paid = DeductBaseCost(*world, *def);
    }
    if (!paid) return std::unexpected(std::move(paid.error()));
    log.Info("Deducted building cost for", defID, "from player", player->ID);
  }

  auto building = entity::NewBuilding(utils::GenerateID(), std::string(kind), x, y);
  // NewBuilding is given the kind but not the definition id, which has to be set before
  // PrepareGateSubWorld reads it for the entry gate.
  building->BuildingDefID = defID;
  std::optional<SubWorld> sub;
  if (kind == entity::kKindWorldGate) sub = PrepareGateSubWorld(log, *building, *player, *world, cfg);

  // The building and the sub-world are passed as shared pointers by copy, so both can still be
  // read below for the log and the returned id.
  if (auto published = PublishBuilding(*player, *world, building, sub ? sub->world : nullptr); !published) {
    return std::unexpected(std::move(published.error()));
  }
  if (sub) {
    std::size_t total = 0;
    {
      // Once published, the map of worlds can be changed by other threads, so even its size is
      // read under the player's lock. The lock is dropped before logging.
      auto lock = player->ReadLock();
      total = player->Worlds.size();
    }
    log.Info("Added sub-world to player. Total worlds:", total);
    log.Info("World gate auto-created sub-world:", kSubWorldName, "id:", sub->world->ID, "for building:", building->ID);
  }
  return building->ID;
}

Result<std::vector<std::string>> DeleteBuilding(const logger::Logger& log, const config::GameConfig& cfg,
                                                const domain::Store& store, std::string_view playerID,
                                                const std::string& buildingID) {
  // The two lookups stay separate so that each failure gets its own warning and its own error.
  auto player = store.GetPlayer(playerID);
  if (!player) {
    log.Warn("[DeleteBuilding] Player not found:", playerID);
    return Fail(kNotAuthenticated);
  }
  auto world = player->GetCurrentWorld();
  if (!world) {
    log.Warn("[DeleteBuilding] No current world for player:", playerID);
    return Fail(kNoCurrentWorld);
  }
  entity::Workflow& wf = *world->Workflow;

  // The world the gate leads down to; an entry gate leads back up, so
  // deleting one removes the gate alone and never a world above it.
  std::shared_ptr<entity::World> below;
  {
    std::unique_lock lock(wf.Mu);
    entity::Building* b = wf.FindBuilding(buildingID);
    if (b == nullptr) {
      log.Warn("[DeleteBuilding] Building not found:", buildingID, "available buildings:", wf.Buildings.size());
      for (const auto& [other, ignored] : wf.Buildings) log.Debug("[DeleteBuilding] Available building ID:", other);
      return Fail(kBuildingNotFound);
    }
    log.Info("[DeleteBuilding] Deleting building:", buildingID, "type:", b->Type);
    // The refund and the search for the linked world both read the building, so they have to come
    // before RemoveBuilding. The shared pointer in `below` keeps that world alive after the lock
    // is released.
    Refund(*world, *b, cfg);
    below = LinkedSubWorld(*player, *b, world->ID);
    wf.RemoveBuilding(buildingID);  // b is gone from here on
  }

  std::vector<std::string> removed;
  if (below) {
    // With no lock held: the cascade takes each world's workflow lock in turn.
    removed = RemoveWorldsBelow(*player, std::move(below), world->ID);
    for (const auto& gone : removed) log.Info("[DeleteBuilding] Cascade deleted world:", gone);
  }
  log.Info("[DeleteBuilding] Successfully deleted building:", buildingID);
  // Empty when no world lay below, which is still a success.
  return removed;
}

}  // namespace veltra::rules
