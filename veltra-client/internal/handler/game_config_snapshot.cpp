/*
 * Converts the game config's resources, recipes, buildings and techs into the records sent to
 * clients. One template walks each of the config's maps and picks the SnapshotOf overload by the
 * definition's type, and the overloads share Amounts for their resource lists. Optional parts of a
 * definition stay unset in the snapshot when the config does not have them.
 */
#include "internal/handler/game_config_snapshot.h"

namespace veltra::handler {

namespace {

// Keeps the order of the list, and a resource named twice stays as two entries; nothing is summed.
std::vector<protocol::AmountEntry> Amounts(const std::vector<config::ResourceAmount>& list) {
  std::vector<protocol::AmountEntry> out;
  out.reserve(list.size());
  for (const auto& e : list) out.push_back({e.ResourceID, e.Amount});
  return out;
}

// A missing list and an empty one both count as having nothing; the first test also guards the
// dereference.
bool HasAny(const protocol::TextList& list) { return list && !list->empty(); }

protocol::ResourceSnapshot SnapshotOf(const config::ResourceDef& r) {
  return {.id = r.ID, .name = r.Name, .category = r.Category, .icon = r.Icon, .maxStack = r.MaxStack};
}

protocol::RecipeSnapshot SnapshotOf(const config::RecipeDef& r) {
  return {.id = r.ID,
          .name = r.Name,
          .category = r.Category,
          .inputs = Amounts(r.Inputs),
          .outputs = Amounts(r.Outputs),
          .craftTime = r.CraftTime,
          .requiredBuilding = r.RequiredBuilding,
          .proliferator = r.Proliferator,
          .unlockTech = r.UnlockTech};
}

protocol::ProducerSnapshot SnapshotOf(const config::ProducerConfig& p) {
  protocol::ProducerSnapshot s{
      .inputs = Amounts(p.Inputs), .outputs = Amounts(p.Outputs), .productionTime = p.ProductionTime};
  // Without a maintenance block the member stays unset, which differs from a block with no
  // resources.
  if (p.Maintenance) {
    s.maintenance = protocol::MaintenanceSnapshot{Amounts(p.Maintenance->Resources), p.Maintenance->Interval};
  }
  return s;
}

// The optional blocks are tested one by one and do not exclude each other: a definition with both
// a manufacturer and a producer block sends both, and one with none sends just the common fields.
protocol::BuildingDefSnapshot SnapshotOf(const config::BuildingDef& d) {
  protocol::BuildingDefSnapshot s{.id = d.ID,
                                  .name = d.Name,
                                  .type = d.Type,
                                  .groupName = d.GroupName,
                                  .category = d.Category,
                                  .categoryPriority = d.CategoryPriority,
                                  .buildingPriority = d.BuildingPriority,
                                  .baseCost = Amounts(d.BaseCost),
                                  .bgcolor = d.BgColor,
                                  .bordercolor = d.BorderColor,
                                  .icon = d.Icon};
  if (d.CollectorConfig)
    s.collectorConfig = protocol::CollectorSnapshot{d.CollectorConfig->AvailableResources, d.CollectorConfig->BaseRate};
  if (const auto& m = d.Manufacturer) {
    // These values are matched by position, so their order must follow the members of the snapshot
    // struct. The same holds for the other blocks built this way below.
    s.manufacturerConfig =
        protocol::ManufacturerSnapshot{m->RecipeCategory, m->SpeedMultiplier, m->InputSlots, m->OutputSlots};
  }
  if (d.ProducerConfig) s.producerConfig = SnapshotOf(*d.ProducerConfig);
  if (d.WorldGateConfig) {
    s.worldGateConfig = protocol::WorldGateSnapshot{d.WorldGateConfig->MaxPorts, d.WorldGateConfig->BufferSize};
  }
  if (d.TrashConfig) s.trashConfig = protocol::TrashSnapshot{d.TrashConfig->BufferSize};
  if (d.ConveyorConfig) s.conveyorConfig = protocol::ConveyorSnapshot{d.ConveyorConfig->Throughput};
  return s;
}

protocol::TechSnapshot SnapshotOf(const config::TechDef& t) {
  protocol::TechSnapshot s{.id = t.ID,
                           .name = t.Name,
                           .groupName = t.GroupName,
                           .description = t.Description,
                           .tier = t.Tier,
                           .researchCost = Amounts(t.ResearchCost),
                           .prerequisites = t.Prerequisites};
  // The unlocks are sent if either list has an entry, and then both are passed on as they are.
  // Recipes with one entry and no buildings gives an unlocks block; two empty lists give none.
  if (HasAny(t.Unlocks.Recipes) || HasAny(t.Unlocks.Buildings)) {
    s.unlocks = protocol::TechUnlocksSnapshot{t.Unlocks.Recipes, t.Unlocks.Buildings};
  }
  return s;
}

// The map key is dropped, since each definition carries its own ID, and the output follows the
// map's iteration order. A SnapshotOf overload must be declared above this template: the
// definitions live in the config namespace, so argument-dependent lookup would not find one added
// below.
template <class Out, class Defs>
std::vector<Out> SnapshotAll(const Defs& defs) {
  std::vector<Out> out;
  out.reserve(defs.size());
  for (const auto& [key, def] : defs) out.push_back(SnapshotOf(def));
  return out;
}

}  // namespace

// A new kind of definition needs its own SnapshotOf overload and a line here to reach the clients.
protocol::GameConfigSnapshot buildGameConfigSnapshot(const config::GameConfig& cfg) {
  return {.resources = SnapshotAll<protocol::ResourceSnapshot>(cfg.Resources),
          .recipes = SnapshotAll<protocol::RecipeSnapshot>(cfg.Recipes),
          .buildings = SnapshotAll<protocol::BuildingDefSnapshot>(cfg.Buildings),
          .techs = SnapshotAll<protocol::TechSnapshot>(cfg.TechTree)};
}

}  // namespace veltra::handler
