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

// Moves out of a record being restored (a mutable source) and copies out of
// the model being saved (a const one), so one field list serves both.
template <class T>
decltype(auto) Take(T& field) {
  return std::move(field);
}

// PortConfig and PortData have the same three fields.
template <class To, class From>
std::vector<To> CopyPorts(From& ports) {
  std::vector<To> out;
  out.reserve(ports.size());
  for (auto& p : ports) out.push_back(To{Take(p.PortID), Take(p.ResourceID), Take(p.MirrorPortID)});
  return out;
}

// Building and BuildingData name their fields alike, so one list serves
// both directions. Every field is copied, also an empty one: a storage
// access saved without a mode restores with none, not "store", and a map
// the file leaves out (it decodes as an empty one) leaves an empty map.
template <class To, class From>
void CopyBuildingFields(To& to, From& from) {
  using Amounts = decltype(to.InputBuffer);
  using Port = typename decltype(to.InputPorts)::value_type;
  to.ID = Take(from.ID);
  to.Type = Take(from.Type);
  to.BuildingDefID = Take(from.BuildingDefID);
  to.Level = from.Level;
  to.X = from.X;
  to.Y = from.Y;
  to.Status = Take(from.Status);
  to.InputBuffer = CopyEntries<Amounts>(from.InputBuffer);
  to.OutputBuffer = CopyEntries<Amounts>(from.OutputBuffer);
  to.ResourceType = Take(from.ResourceType);
  to.BoundRecipe = Take(from.BoundRecipe);
  to.CraftProgress = from.CraftProgress;
  to.CraftAccum = from.CraftAccum;
  to.CraftStartTime = from.CraftStartTime;
  to.StorageMode = Take(from.StorageMode);
  to.ResourceFilter = Take(from.ResourceFilter);
  to.TechID = Take(from.TechID);
  to.ResearchProgress = from.ResearchProgress;
  to.ResearchAccum = from.ResearchAccum;
  to.ConsumedResources = CopyEntries<Amounts>(from.ConsumedResources);
  to.Capacity = from.Capacity;
  to.Stored = CopyEntries<Amounts>(from.Stored);
  to.IsManualActive = from.IsManualActive;
  to.ManualConsumedInputs = CopyEntries<Amounts>(from.ManualConsumedInputs);
  to.LinkedWorldID = Take(from.LinkedWorldID);
  to.MirrorBuildingID = Take(from.MirrorBuildingID);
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

std::shared_ptr<entity::Player> restorePlayer(savegame::PlayerData d) {
  auto p = std::make_shared<entity::Player>();
  p->ID = std::move(d.ID);
  p->Username = std::move(d.Username);
  p->RootWorldID = std::move(d.RootWorldID);
  p->CurrentWorldID = std::move(d.CurrentWorldID);
  // An absent set decodes as an empty one.
  p->UnlockedTechs = CopyEntries<entity::FlagMap>(d.UnlockedTechs);
  p->UnlockedRecipes = CopyEntries<entity::FlagMap>(d.UnlockedRecipes);
  p->UnlockedBuildings = CopyEntries<entity::FlagMap>(d.UnlockedBuildings);
  p->AppliedUpgrades = CopyEntries<entity::FlagMap>(d.AppliedUpgrades);
  if (d.ActiveResearch) {
    p->ActiveResearch = entity::ResearchProgress{std::move(d.ActiveResearch->TechID), 0, d.ActiveResearch->Progress};
  }
  for (auto& [key, wd] : d.Worlds) p->Worlds.insert_or_assign(key, restoreWorld(std::move(wd)));
  RepairPlayer(*p);
  return p;
}

std::shared_ptr<entity::World> restoreWorld(savegame::WorldData d) {
  auto w = std::make_shared<entity::World>();
  w->ID = std::move(d.ID);
  w->Name = std::move(d.Name);
  w->PlayerID = std::move(d.PlayerID);
  if (!d.ParentWorldID.empty()) w->ParentWorldID = std::move(d.ParentWorldID);
  w->Inventory = CopyEntries<entity::AmountMap>(d.Inventory);
  w->CreatedAt = d.CreatedAt;

  entity::Workflow& flow = *w->Workflow;
  std::unique_lock lock(flow.Mu);
  // Sized once: a large world would otherwise rehash its maps many times.
  flow.Buildings.reserve(d.Workflow.Buildings.size());
  flow.Connections.reserve(d.Workflow.Connections.size());
  flow.ReserveIndex(d.Workflow.Connections.size());
  for (auto& [key, bd] : d.Workflow.Buildings) flow.AddBuilding(restoreBuilding(std::move(bd)));
  for (auto& [key, cd] : d.Workflow.Connections) {
    flow.RestoreConnection(entity::NewConnection(std::move(cd.ID), std::move(cd.SourceBuildingID),
                                                 std::move(cd.TargetBuildingID), cd.SourcePortIndex,
                                                 cd.TargetPortIndex, std::move(cd.ResourceID)));
  }
  return w;
}

std::shared_ptr<entity::Building> restoreBuilding(savegame::BuildingData d) {
  // The new building's defaults first, for anything the record cannot say;
  // the id is moved in with the other fields, not copied here first.
  auto b = entity::NewBuilding({}, d.Type, d.X, d.Y);
  CopyBuildingFields(*b, d);
  return b;
}

}  // namespace veltra::store
