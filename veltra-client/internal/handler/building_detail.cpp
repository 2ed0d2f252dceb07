/*
 * Copies a building's state into its detail message, then adds what depends on the linked world
 * and on the building's definition. The plain fields come first, so a building whose definition is
 * not found still yields a message, only without maintenance values and capacities. Capacities
 * come from the definition's blocks, not from the building's type.
 */
#include "internal/handler/building_detail.h"

#include "internal/domain/entity/building_kind.h"
#include "internal/rules/buffer_capacity.h"

namespace veltra::handler {

namespace {

void SetPorts(entity::AmountMap& out, const std::vector<entity::PortConfig>& ports, std::int64_t capacity) {
  for (const auto& p : ports) out.insert_or_assign(p.ResourceID, capacity);
}

// Each rule that applies replaces both maps; none applying leaves both absent.
void SetCapacities(protocol::BuildingDetail& d, const config::GameConfig& cfg, const config::BuildingDef& def,
                   const entity::Building& b) {
  // Absent and empty differ: a gate without ports ends with two present but empty maps.
  std::optional<entity::AmountMap> in;
  std::optional<entity::AmountMap> out;
  if (def.ProducerConfig) {
    auto c = rules::ProducerCapacity(*def.ProducerConfig);
    in = std::move(c.input);
    out = std::move(c.output);
  }
  if (def.Manufacturer) {
    // With no recipe found, both maps stay as the producer block left them, or absent.
    if (auto c = rules::ManufacturerCapacity(cfg, *def.Manufacturer, b.BoundRecipe)) {
      in = std::move(c->input);
      out = std::move(c->output);
    }
  }
  if (def.WorldGateConfig) {
    // Ports naming the same resource share one entry holding a single port's capacity, not the
    // sum.
    const std::int64_t c = rules::GatePortCapacity(*def.WorldGateConfig);
    in.emplace();
    out.emplace();
    SetPorts(*in, b.InputPorts, c);
    SetPorts(*out, b.OutputPorts, c);
  }
  d.inputCapacity = std::move(in);
  d.outputCapacity = std::move(out);
}

}  // namespace

protocol::BuildingDetail MakeBuildingDetail(const config::GameConfig& cfg, const entity::Player& player,
                                            const entity::Building& b) {
  protocol::BuildingDetail d;
  d.id = b.ID;
  d.type = b.Type;
  d.buildingDefId = b.BuildingDefID;
  d.status = b.Status;
  d.craftProgress = b.CraftProgress;
  d.craftStartTime = b.CraftStartTime;
  d.researchProgress = b.ResearchProgress;
  d.inputBuffer = b.InputBuffer;
  d.outputBuffer = b.OutputBuffer;
  d.inputPorts = b.InputPorts;
  d.outputPorts = b.OutputPorts;
  d.linkedWorldId = b.LinkedWorldID;
  d.storageMode = b.StorageMode;
  d.resourceFilter = b.ResourceFilter;

  // When no world is found, the name keeps its default although linkedWorldId is already filled
  // in.
  if (b.Type == entity::kKindWorldGate) {
    // The player's lock is released before the world's is taken.
    if (auto linked = player.GetWorld(b.LinkedWorldID)) d.linkedWorldName = linked->GetName();
  }

  const config::BuildingDef* def = cfg.FindBuilding(b.BuildingDefID);
  if (def == nullptr) return d;

  // Type and maintenance block must both be there; otherwise these fields keep their defaults,
  // whatever the building itself holds.
  if (b.Type == entity::kKindProducer && def->ProducerConfig && def->ProducerConfig->Maintenance) {
    d.maintenanceProgress = b.MaintenanceProgress;
    d.maintenanceStartTime = b.MaintenanceStartTime;
    d.maintenancePaused = b.MaintenancePaused;
    d.maintenanceBuffer = b.MaintenanceBuffer;
    d.maintenanceInterval = def->ProducerConfig->Maintenance->Interval;
  }
  SetCapacities(d, cfg, *def, b);
  return d;
}

}  // namespace veltra::handler
