/*
 * Resolves the player's current world and edits the conveyors in its workflow while holding that
 * workflow's lock for writing. Creation finds both ends, settles the resource, checks it and adds
 * the connection in one locked stretch. Removal and re-targeting share ChangeConveyor, which does
 * the look-ups and hands the connection it found to a callback. Failures come back as Result
 * errors, and the outcome of a creation is logged after the lock is released.
 */
#include "internal/rules/conveyors.h"

#include <mutex>
#include <utility>

#include "internal/domain/entity/building_kind.h"
#include "internal/domain/entity/connection.h"
#include "internal/rules/conveyor_resource.h"
#include "internal/rules/player_world.h"
#include "internal/rules/rules.h"
#include "pkg/utils/generate_id.h"

namespace veltra::rules {
namespace {

// Calls change(workflow, conveyor) for the conveyor of the player's current
// world, under the workflow's lock held for writing.
template <class Change>
Result<void> ChangeConveyor(const domain::Store& store, std::string_view playerID, std::string_view conveyorID,
                            Change change) {
  // Declared before the lock, so the world it holds stays referenced until after the lock is
  // released.
  auto bound = FindPlayerWorld(store, playerID);
  if (!bound) return std::unexpected(std::move(bound.error()));
  auto& wf = *bound->world->Workflow;
  std::unique_lock lock(wf.Mu);
  auto it = wf.Connections.find(conveyorID);
  if (it == wf.Connections.end()) return Fail("connection not found");
  // Runs with the workflow locked, so the callback must not lock Mu again. It may also remove the
  // connection, which is why nothing touches the iterator afterwards.
  change(wf, *it->second);
  return {};
}

}  // namespace

Result<std::string> CreateConveyor(const logger::Logger& log, const config::GameConfig& cfg, const domain::Store& store,
                                   std::string_view playerID, const ConveyorEnds& ends) {
  auto player = store.GetPlayer(playerID);
  if (!player) {
    log.Error("[CreateConnection] Player not found:", playerID);
    return Fail(kNotAuthenticated);
  }
  auto world = player->GetCurrentWorld();
  if (!world) return Fail(kNoCurrentWorld);

  // These locals sit outside the locked block so that the final check, the logging and the return
  // can use them without holding the lock.
  auto& wf = *world->Workflow;
  std::string id;
  std::string resource;
  Result<void> added;
  {
    // Held from the look-ups through AddConnection, so neither end changes
    // in between and the tick only ever sees the conveyor complete.
    std::unique_lock lock(wf.Mu);
    const auto* source = wf.FindBuilding(ends.sourceBuildingId);
    if (source == nullptr) return Fail("source building not found");
    const auto* target = wf.FindBuilding(ends.targetBuildingId);
    if (target == nullptr) return Fail("target building not found");

    resource = ends.resourceId;
    // A resource named by the caller is used as it is. Otherwise a warehouse source leaves the
    // choice to the target, by what that takes at targetPortIndex, while any other source decides
    // by what leaves it at sourcePortIndex. Both inferences may yield an empty string, which goes
    // on to the check below like any other value.
    if (resource.empty()) {
      resource = source->Type == entity::kKindWarehouse
                     ? inferInputResource(cfg, *player, *target, ends.targetPortIndex)
                     : inferOutputResource(cfg, *source, ends.sourcePortIndex);
    }
    log.Debug("[CreateConnection] Inferred resource:", resource, "sourceType:", source->Type,
              "targetType:", target->Type, "srcPort:", ends.sourcePortIndex, "tgtPort:", ends.targetPortIndex,
              "tgtInputPorts:", target->InputPorts.size(), "srcOutputPorts:", source->OutputPorts.size());

    if (auto valid =
            validateResourceMatching(cfg, *source, *target, resource, ends.sourcePortIndex, ends.targetPortIndex, log);
        !valid) {
      // From here on source and target must not be used, since the buildings may change once the
      // lock is gone. The error holds its own text and stays usable.
      lock.unlock();
      log.Warn("[CreateConnection] Resource validation failed:", valid.error().text);
      return std::unexpected(std::move(valid.error()));
    }

    id = utils::GenerateID();
    // A refusal is only stored here and is examined after the block, once the lock has been
    // released.
    added = wf.AddConnection(entity::NewConnection(id, ends.sourceBuildingId, ends.targetBuildingId,
                                                   ends.sourcePortIndex, ends.targetPortIndex, resource));
  }
  if (!added) {
    log.Error("[CreateConnection] Failed to add connection:", added.error());
    return std::unexpected(std::move(added.error()));
  }
  log.Info("[CreateConnection] Connection created successfully", "id:", id, "resource:", resource);
  return id;
}

Result<void> DeleteConveyor(const domain::Store& store, std::string_view playerID, std::string_view conveyorID) {
  return ChangeConveyor(store, playerID, conveyorID, [](entity::Workflow& wf, const entity::Connection& c) {
    wf.RemoveConnection(std::string(c.ID));  // a copy: c goes with it
  });
}

Result<void> SetConveyorResource(const domain::Store& store, std::string_view playerID, std::string_view conveyorID,
                                 const std::string& resourceID) {
  return ChangeConveyor(store, playerID, conveyorID, [&resourceID](entity::Workflow& wf, entity::Connection& c) {
    // An empty id still reports success, but only after the look-ups, so an unknown conveyor fails
    // either way.
    if (!resourceID.empty()) wf.SetConnectionResource(c, resourceID);
  });
}

}  // namespace veltra::rules
