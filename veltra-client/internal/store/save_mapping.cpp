#include "internal/store/save_mapping.h"

#include <mutex>
#include <vector>

#include "internal/domain/entity/connection.h"
#include "internal/store/repair_player.h"

namespace veltra::store {
namespace {

// The record's maps are ordered and the model's are flat lists; the entries are
// the same either way.
template <class To, class From>
To CopyEntries(const From& from) {
  return To(from.begin(), from.end());
}

// PortConfig and PortData have the same three fields.
template <class To, class From>
std::vector<To> CopyPorts(const std::vector<From>& ports) {
  std::vector<To> out;
  out.reserve(ports.size());
  for (const auto& p : ports) out.push_back(To{p.PortID, p.ResourceID, p.MirrorPortID});
  return out;
}

// Building and BuildingData name their fields alike, so one list serves
// both directions. Every field is copied, also an empty one: a storage
// access saved without a mode restores with none, not "store", and a map
// the file leaves out (it decodes as an empty one) leaves an empty map.
template <class To, class From>
void CopyBuildingFields(To& to, const From& from) {
  using Amounts = decltype(to.InputBuffer);
  using Port = typename decltype(to.InputPorts)::value_type;
  to.ID = from.ID;
  to.Type = from.Type;
  to.BuildingDefID = from.BuildingDefID;
  to.Level = from.Level;
  to.X = from.X;
  to.Y = from.Y;
  to.Status = from.Status;
  to.InputBuffer = CopyEntries<Amounts>(from.InputBuffer);
  to.OutputBuffer = CopyEntries<Amounts>(from.OutputBuffer);
  to.ResourceType = from.ResourceType;
  to.BoundRecipe = from.BoundRecipe;
  to.CraftProgress = from.CraftProgress;
  to.CraftAccum = from.CraftAccum;
  to.CraftStartTime = from.CraftStartTime;
  to.StorageMode = from.StorageMode;
  to.ResourceFilter = from.ResourceFilter;
  to.TechID = from.TechID;
  to.ResearchProgress = from.ResearchProgress;
  to.ResearchAccum = from.ResearchAccum;
  to.ConsumedResources = CopyEntries<Amounts>(from.ConsumedResources);
  to.Capacity = from.Capacity;
  to.Stored = CopyEntries<Amounts>(from.Stored);
  to.IsManualActive = from.IsManualActive;
  to.ManualConsumedInputs = CopyEntries<Amounts>(from.ManualConsumedInputs);
  to.LinkedWorldID = from.LinkedWorldID;
  to.MirrorBuildingID = from.MirrorBuildingID;
  to.InputPorts = CopyPorts<Port>(from.InputPorts);
  to.OutputPorts = CopyPorts<Port>(from.OutputPorts);
  to.MaintenanceProgress = from.MaintenanceProgress;
  to.MaintenanceAccum = from.MaintenanceAccum;
  to.MaintenanceBuffer = CopyEntries<Amounts>(from.MaintenanceBuffer);
  to.MaintenanceStartTime = from.MaintenanceStartTime;
  to.MaintenancePaused = from.MaintenancePaused;
}

}  // namespace

savegame::SavegameData buildSavegameData(const entity::Player& p) {
  savegame::SavegameData data;
  data.Version = savegame::SaveVersion;
  savegame::PlayerData& d = data.Player;
  d.ID = p.ID;
  d.Username = p.Username;
  d.RootWorldID = p.RootWorldID;
  d.CurrentWorldID = p.CurrentWorldID;
  d.UnlockedTechs = CopyEntries<savegame::FlagMap>(p.UnlockedTechs);
  d.UnlockedRecipes = CopyEntries<savegame::FlagMap>(p.UnlockedRecipes);
  d.UnlockedBuildings = CopyEntries<savegame::FlagMap>(p.UnlockedBuildings);
  d.AppliedUpgrades = CopyEntries<savegame::FlagMap>(p.AppliedUpgrades);
  if (p.ActiveResearch) {
    d.ActiveResearch = savegame::ResearchProgressData{p.ActiveResearch->TechID, p.ActiveResearch->Progress};
  }
  for (const auto& [key, w] : p.Worlds) {
    if (w) d.Worlds.emplace(key, buildWorldData(*w));
  }
  return data;
}

savegame::WorldData buildWorldData(const entity::World& w) {
  savegame::WorldData d;
  d.ID = w.ID;
  d.Name = w.Name;
  d.PlayerID = w.PlayerID;
  d.ParentWorldID = w.ParentWorldID.value_or("");
  d.Inventory = CopyEntries<savegame::AmountMap>(w.Inventory);
  d.CreatedAt = w.CreatedAt;
  for (const auto& [key, b] : w.Workflow->Buildings) {
    if (b) d.Workflow.Buildings.emplace(key, buildBuildingData(*b));
  }
  for (const auto& [key, c] : w.Workflow->Connections) {
    if (!c) continue;
    d.Workflow.Connections.emplace(key, savegame::ConnectionData{c->ID, c->SourceBuildingID, c->TargetBuildingID,
                                                                 c->SourcePortIndex, c->TargetPortIndex,
                                                                 c->ResourceID});
  }
  return d;
}

savegame::BuildingData buildBuildingData(const entity::Building& b) {
  savegame::BuildingData d;
  CopyBuildingFields(d, b);
  return d;
}

std::shared_ptr<entity::Player> restorePlayer(const savegame::PlayerData& d) {
  auto p = std::make_shared<entity::Player>();
  p->ID = d.ID;
  p->Username = d.Username;
  p->RootWorldID = d.RootWorldID;
  p->CurrentWorldID = d.CurrentWorldID;
  // An absent set decodes as an empty one.
  p->UnlockedTechs = CopyEntries<entity::FlagMap>(d.UnlockedTechs);
  p->UnlockedRecipes = CopyEntries<entity::FlagMap>(d.UnlockedRecipes);
  p->UnlockedBuildings = CopyEntries<entity::FlagMap>(d.UnlockedBuildings);
  p->AppliedUpgrades = CopyEntries<entity::FlagMap>(d.AppliedUpgrades);
  if (d.ActiveResearch) {
    p->ActiveResearch = entity::ResearchProgress{d.ActiveResearch->TechID, 0, d.ActiveResearch->Progress};
  }
  for (const auto& [key, wd] : d.Worlds) p->Worlds.insert_or_assign(key, restoreWorld(wd));
  RepairPlayer(*p);
  return p;
}

std::shared_ptr<entity::World> restoreWorld(const savegame::WorldData& d) {
  auto w = std::make_shared<entity::World>();
  w->ID = d.ID;
  w->Name = d.Name;
  w->PlayerID = d.PlayerID;
  if (!d.ParentWorldID.empty()) w->ParentWorldID = d.ParentWorldID;
  w->Inventory = CopyEntries<entity::AmountMap>(d.Inventory);
  w->CreatedAt = d.CreatedAt;

  entity::Workflow& flow = *w->Workflow;
  std::unique_lock lock(flow.Mu);
  // Sized once: a large world would otherwise rehash its maps many times.
  flow.Buildings.reserve(d.Workflow.Buildings.size());
  flow.Connections.reserve(d.Workflow.Connections.size());
  flow.ReserveIndex(d.Workflow.Connections.size());
  for (const auto& [key, bd] : d.Workflow.Buildings) flow.AddBuilding(restoreBuilding(bd));
  for (const auto& [key, cd] : d.Workflow.Connections) {
    flow.RestoreConnection(entity::NewConnection(cd.ID, cd.SourceBuildingID, cd.TargetBuildingID,
                                                 cd.SourcePortIndex, cd.TargetPortIndex, cd.ResourceID));
  }
  return w;
}

std::shared_ptr<entity::Building> restoreBuilding(const savegame::BuildingData& d) {
  // The new building's defaults first, for anything the record cannot say.
  auto b = entity::NewBuilding(d.ID, d.Type, d.X, d.Y);
  CopyBuildingFields(*b, d);
  return b;
}

}  // namespace veltra::store
