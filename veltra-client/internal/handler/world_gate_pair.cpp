/*
 * Builds the objects behind a gate pair in memory: a new world, the entry gate inside it, and the
 * links that join that gate to the one passed in. The new world and gate are handed back in the
 * returned SubWorld.
 */
#include "internal/handler/world_gate_pair.h"

#include <utility>

#include "internal/domain/entity/building_kind.h"
#include "pkg/utils/generate_id.h"

namespace veltra::handler {

// A resource listed twice keeps its last amount: entries of 5 and then 8 give 8, not 13.
entity::AmountMap DefaultResourceMap(const config::GameConfig& cfg) {
  entity::AmountMap resources;
  for (const auto& entry : cfg.DefaultResources) resources.insert_or_assign(entry.ResourceID, entry.Amount);
  return resources;
}

// Changes `gate` in place without taking a lock, so the caller must see to it that nobody else
// uses it meanwhile.
SubWorld MakeSubWorld(entity::Building& gate, std::string worldName, const std::string& playerID,
                      const std::string& parentWorldID, const entity::AmountMap& resources,
                      std::string entryDefID) {
  SubWorld sub;
  sub.world = entity::NewWorld(utils::GenerateID(), std::move(worldName), playerID, parentWorldID);
  if (!resources.empty()) sub.world->InitDefaultResources(resources);

  sub.entryGate = entity::NewBuilding(utils::GenerateID(), std::string(entity::kKindWorldGate), kEntryGateX,
                                      kEntryGateY);
  sub.entryGate->BuildingDefID = std::move(entryDefID);
  // The links cross. If g1 in world w1 gets sub-world w2 with entry gate g2, then g2 stores w1 and
  // g1, while g1 stores w2 and g2.
  sub.entryGate->LinkedWorldID = parentWorldID;
  sub.entryGate->MirrorBuildingID = gate.ID;

  gate.LinkedWorldID = sub.world->ID;
  gate.MirrorBuildingID = sub.entryGate->ID;

  // Nobody else can reach the new world yet; the lock only keeps the rule
  // that a workflow changes under its Mu.
  std::unique_lock lock(sub.world->Workflow->Mu);
  sub.world->Workflow->AddBuilding(sub.entryGate);
  return sub;
}

}  // namespace veltra::handler
