#include "internal/handler/game_config_snapshot.h"

namespace veltra::handler {

namespace {

std::vector<AmountEntry> Amounts(const std::vector<config::ResourceAmount>& list) {
  std::vector<AmountEntry> out;
  out.reserve(list.size());
  for (const auto& e : list) out.push_back({e.ResourceID, e.Amount});
  return out;
}

bool HasAny(const TextList& list) { return list && !list->empty(); }

ResourceSnapshot Snapshot(const config::ResourceDef& r) {
  return {.id = r.ID, .name = r.Name, .category = r.Category, .icon = r.Icon, .maxStack = r.MaxStack};
}

RecipeSnapshot Snapshot(const config::RecipeDef& r) {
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

ProducerSnapshot Snapshot(const config::ProducerConfig& p) {
  ProducerSnapshot s{.inputs = Amounts(p.Inputs), .outputs = Amounts(p.Outputs), .productionTime = p.ProductionTime};
  if (p.Maintenance) s.maintenance = MaintenanceSnapshot{Amounts(p.Maintenance->Resources), p.Maintenance->Interval};
  return s;
}

BuildingDefSnapshot Snapshot(const config::BuildingDef& d) {
  BuildingDefSnapshot s{.id = d.ID,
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
  if (d.CollectorConfig) s.collectorConfig = CollectorSnapshot{d.CollectorConfig->AvailableResources,
                                                               d.CollectorConfig->BaseRate};
  if (const auto& m = d.Manufacturer) {
    s.manufacturerConfig = ManufacturerSnapshot{m->RecipeCategory, m->SpeedMultiplier, m->InputSlots, m->OutputSlots};
  }
  if (d.ProducerConfig) s.producerConfig = Snapshot(*d.ProducerConfig);
  if (d.WorldGateConfig) s.worldGateConfig = WorldGateSnapshot{d.WorldGateConfig->MaxPorts, d.WorldGateConfig->BufferSize};
  if (d.TrashConfig) s.trashConfig = TrashSnapshot{d.TrashConfig->BufferSize};
  if (d.ConveyorConfig) s.conveyorConfig = ConveyorSnapshot{d.ConveyorConfig->Throughput};
  return s;
}

TechSnapshot Snapshot(const config::TechDef& t) {
  TechSnapshot s{.id = t.ID,
                 .name = t.Name,
                 .groupName = t.GroupName,
                 .description = t.Description,
                 .tier = t.Tier,
                 .researchCost = Amounts(t.ResearchCost),
                 .prerequisites = t.Prerequisites};
  if (HasAny(t.Unlocks.Recipes) || HasAny(t.Unlocks.Buildings)) {
    s.unlocks = TechUnlocksSnapshot{t.Unlocks.Recipes, t.Unlocks.Buildings};
  }
  return s;
}

template <class Out, class Defs>
std::vector<Out> SnapshotAll(const Defs& defs) {
  std::vector<Out> out;
  out.reserve(defs.size());
  for (const auto& [key, def] : defs) out.push_back(Snapshot(def));
  return out;
}

}  // namespace

GameConfigSnapshot buildGameConfigSnapshot(const config::GameConfig& cfg) {
  return {.resources = SnapshotAll<ResourceSnapshot>(cfg.Resources),
          .recipes = SnapshotAll<RecipeSnapshot>(cfg.Recipes),
          .buildings = SnapshotAll<BuildingDefSnapshot>(cfg.Buildings),
          .techs = SnapshotAll<TechSnapshot>(cfg.TechTree)};
}

}  // namespace veltra::handler
