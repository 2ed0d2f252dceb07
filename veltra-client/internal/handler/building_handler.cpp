#include "internal/handler/building_handler.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/domain/entity/amount_map.h"
#include "internal/domain/entity/building_kind.h"
#include "internal/domain/entity/research_progress.h"
#include "internal/handler/bound_player.h"
#include "internal/handler/building_detail.h"
#include "internal/handler/building_type_mapping.h"
#include "internal/handler/current_config.h"
#include "internal/handler/reply.h"
#include "internal/handler/research_inputs.h"
#include "internal/handler/world_cascade.h"
#include "internal/handler/world_gate_pair.h"
#include "internal/protocol/building_messages.h"
#include "internal/protocol/message_catalogue.h"
#include "pkg/utils/generate_id.h"

namespace veltra::handler {

namespace {

// Every world made by placing a gate starts with this name.
constexpr std::string_view kSubWorldName = "子世界";

constexpr const char* kBuildingNotFound = "building not found";

bool IsUnlocked(const entity::FlagMap& set, std::string_view id) {
  auto it = set.find(id);
  return it != set.end() && it->second;
}

// Every entry is compared with the stock before any is subtracted. Caller
// holds the world's workflow lock for writing, so the tick cannot change the
// stock in between.
Result<void> DeductBaseCost(entity::World& world, const config::BuildingDef& def) {
  for (const auto& e : def.BaseCost) {
    if (e.Amount > world.GetResourceAmount(e.ResourceID)) return Fail("insufficient resources");
  }
  for (const auto& e : def.BaseCost) world.AddResource(e.ResourceID, entity::SaturatingSub(0, e.Amount));
  return {};
}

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

// Every refundable good goes back into the world: what the buffers hold and
// the definition's base cost (also when placing it was free). Caller holds
// the world's workflow lock for writing.
void Refund(entity::World& world, const entity::Building& b, const config::GameConfig& cfg) {
  for (const auto& [id, amount] : b.InputBuffer) {
    if (amount > 0) world.AddResource(id, amount);
  }
  for (const auto& [id, amount] : b.OutputBuffer) {
    if (amount > 0) world.AddResource(id, amount);
  }
  if (const config::BuildingDef* def = cfg.FindBuilding(b.BuildingDefID)) {
    for (const auto& e : def->BaseCost) world.AddResource(e.ResourceID, e.Amount);
  }
}

// Caller holds the world's workflow lock for writing; nothing changes when
// this fails.
Result<void> ApplyBuildingConfig(const logger::Logger& log, const entity::Player& player, const entity::World& world,
                                 entity::Building& b, const protocol::UpdateBuildingConfigRequest& req) {
  if (req.worldName && b.Type == entity::kKindWorldGate) {
    if (req.worldName->empty()) return Fail("world name cannot be empty");
    auto linked = player.GetWorld(b.LinkedWorldID);
    if (!linked) return Fail("linked world not found");
    std::string old = linked->GetName();
    linked->SetName(*req.worldName);
    log.Info("Updated world name from", old, "to", *req.worldName, "for world gate", b.ID, "in world", world.GetName());
  }
  if (req.recipeId) {
    b.BoundRecipe = *req.recipeId;
    b.CraftProgress = 0;
  }
  if (req.techId) {
    b.TechID = *req.techId;
    b.ResearchProgress = 0;
  }
  if (req.resourceId) b.ResourceType = *req.resourceId;
  if (req.storageMode) b.StorageMode = *req.storageMode;
  if (req.resourceFilter) b.ResourceFilter = *req.resourceFilter;
  if (req.position) {
    b.X = req.position->x;
    b.Y = req.position->y;
  }
  return {};
}

// `techID` is the key the technology stands under, as the research and the
// unlocked set name it. Takes the player's lock for reading.
Result<void> CheckResearchable(const entity::Player& player, std::string_view techID, const config::TechDef& tech) {
  auto lock = player.ReadLock();
  if (tech.Prerequisites) {
    for (const auto& pre : *tech.Prerequisites) {
      if (!IsUnlocked(player.UnlockedTechs, pre)) return Fail("prerequisite not unlocked: " + pre);
    }
  }
  if (IsUnlocked(player.UnlockedTechs, techID)) return Fail("tech already unlocked");
  return {};
}

// The smallest research-cost amount, 0 when the technology lists none.
std::int64_t TotalCycles(const config::TechDef& tech) {
  if (tech.ResearchCost.empty()) return 0;
  return std::min_element(tech.ResearchCost.begin(), tech.ResearchCost.end(),
                          [](const auto& a, const auto& b) { return a.Amount < b.Amount; })
      ->Amount;
}

}  // namespace

BuildingHandler::BuildingHandler(std::shared_ptr<config::GameConfigManager> gameCfg, HandlerConfig handlerCfg,
                                 std::shared_ptr<domain::Store> store, std::shared_ptr<engine::Hub> hub,
                                 std::shared_ptr<logger::Logger> log)
    : gameCfg(std::move(gameCfg)),
      handlerCfg(std::move(handlerCfg)),
      store(std::move(store)),
      hub(std::move(hub)),
      log(std::move(log)) {}

std::shared_ptr<BuildingHandler> NewBuildingHandler(std::shared_ptr<config::GameConfigManager> gameCfg,
                                                    HandlerConfig handlerCfg, std::shared_ptr<domain::Store> store,
                                                    std::shared_ptr<engine::Hub> hub,
                                                    std::shared_ptr<logger::Logger> log) {
  return std::make_shared<BuildingHandler>(std::move(gameCfg), std::move(handlerCfg), std::move(store), std::move(hub),
                                           std::move(log));
}

void BuildingHandler::HandleCreateBuilding(protocol::Conn& client, const json::Value& payload) {
  constexpr auto kReply = protocol::CREATE_BUILDING_RESPONSE;
  auto req = DecodeRequest<protocol::CreateBuildingRequest>(payload);
  if (!req) return ReplyFailure(client, kReply, kInvalidRequest);

  const std::string defID = req->buildingId.empty() ? req->type : req->buildingId;
  const auto cfg = CurrentConfig(*gameCfg);
  const config::BuildingDef* def = cfg->FindBuilding(defID);
  if (def == nullptr) return ReplyFailure(client, kReply, "unknown building: " + defID);
  const std::string_view kind = mapConfigTypeToEntityType(def->Type);

  auto bound = BoundPlayerWorld(client, *store, kReply);
  if (!bound) return;
  auto& [player, world] = *bound;
  entity::Workflow& wf = *world->Workflow;

  if (handlerCfg.DeductBuildingCost == 1 && !def->BaseCost.empty()) {
    Result<void> paid;
    {
      std::unique_lock lock(wf.Mu);
      paid = DeductBaseCost(*world, *def);
    }
    if (!paid) return ReplyFailure(client, kReply, paid.error().text);
    log->Info("Deducted building cost for", defID, "from player", player->ID);
  }

  auto building = entity::NewBuilding(utils::GenerateID(), std::string(kind), req->position.x, req->position.y);
  building->BuildingDefID = defID;
  std::optional<SubWorld> sub;
  if (kind == entity::kKindWorldGate) sub = PrepareGateSubWorld(*log, *building, *player, *world, *cfg);

  {
    // The check and both publications under the lock that removing a world
    // holds, so nothing is placed in a world already gone and no sub-world
    // is left without its parent.
    std::unique_lock lock(wf.Mu);
    if (player->GetWorld(world->ID) != world) return ReplyFailure(client, kReply, kNoCurrentWorld);
    wf.AddBuilding(building);
    if (sub) player->AddWorld(sub->world);
  }
  if (sub) {
    std::size_t total = 0;
    {
      auto lock = player->ReadLock();
      total = player->Worlds.size();
    }
    log->Info("Added sub-world to player. Total worlds:", total);
    log->Info("World gate auto-created sub-world:", kSubWorldName, "id:", sub->world->ID,
              "for building:", building->ID);
  }
  client.SendMessage(kReply, protocol::CreateBuildingReply{.buildingId = building->ID});
}

void BuildingHandler::HandleDeleteBuilding(protocol::Conn& client, const json::Value& payload) {
  constexpr auto kReply = protocol::DELETE_BUILDING_RESPONSE;
  auto req = DecodeRequest<protocol::BuildingIDRequest>(payload);
  if (!req) return ReplyFailure(client, kReply, kInvalidRequest);
  const std::string& id = req->buildingId;
  log->Info("[DeleteBuilding] Received request from player:", client.PlayerID(), "buildingId:", id);

  auto player = store->GetPlayer(client.PlayerID());
  if (!player) {
    log->Warn("[DeleteBuilding] Player not found:", client.PlayerID());
    return ReplyFailure(client, kReply, kNotAuthenticated);
  }
  auto world = player->GetCurrentWorld();
  if (!world) {
    log->Warn("[DeleteBuilding] No current world for player:", client.PlayerID());
    return ReplyFailure(client, kReply, kNoCurrentWorld);
  }
  const auto cfg = CurrentConfig(*gameCfg);
  entity::Workflow& wf = *world->Workflow;

  // The world the gate leads down to; an entry gate leads back up, so
  // deleting one removes the gate alone and never a world above it.
  std::shared_ptr<entity::World> below;
  {
    std::unique_lock lock(wf.Mu);
    entity::Building* b = wf.FindBuilding(id);
    if (b == nullptr) {
      log->Warn("[DeleteBuilding] Building not found:", id, "available buildings:", wf.Buildings.size());
      for (const auto& [other, ignored] : wf.Buildings) log->Debug("[DeleteBuilding] Available building ID:", other);
      lock.unlock();
      return ReplyFailure(client, kReply, kBuildingNotFound);
    }
    log->Info("[DeleteBuilding] Deleting building:", id, "type:", b->Type);
    Refund(*world, *b, *cfg);
    below = LinkedSubWorld(*player, *b, world->ID);
    wf.RemoveBuilding(id);  // b is gone from here on
  }

  protocol::DeleteBuildingReply reply;
  if (below) {
    // With no lock held: the cascade takes each world's workflow lock in turn.
    reply.deletedWorldIds = RemoveWorldsBelow(*player, std::move(below), world->ID);
    for (const auto& gone : reply.deletedWorldIds) log->Info("[DeleteBuilding] Cascade deleted world:", gone);
  }
  log->Info("[DeleteBuilding] Successfully deleted building:", id);
  client.SendMessage(kReply, reply);
}

void BuildingHandler::HandleUpdateBuildingConfig(protocol::Conn& client, const json::Value& payload) {
  constexpr auto kReply = protocol::UPDATE_BUILDING_CONFIG_RESPONSE;
  auto req = DecodeRequest<protocol::UpdateBuildingConfigRequest>(payload);
  if (!req) return ReplyFailure(client, kReply, kInvalidRequest);

  auto bound = BoundPlayerWorld(client, *store, kReply);
  if (!bound) return;
  auto& [player, world] = *bound;
  entity::Workflow& wf = *world->Workflow;

  Result<void> applied;
  {
    std::unique_lock lock(wf.Mu);
    entity::Building* b = wf.FindBuilding(req->buildingId);
    applied = b ? ApplyBuildingConfig(*log, *player, *world, *b, *req) : Fail(kBuildingNotFound);
  }
  if (!applied) return ReplyFailure(client, kReply, applied.error().text);
  ReplyOK(client, kReply);
}

void BuildingHandler::HandleSetActiveResearch(protocol::Conn& client, const json::Value& payload) {
  constexpr auto kReply = protocol::SET_ACTIVE_RESEARCH_RESPONSE;
  auto req = DecodeRequest<protocol::SetActiveResearchRequest>(payload);
  if (!req) return ReplyFailure(client, kReply, kInvalidRequest);

  auto player = BoundPlayer(client, *store, kReply);
  if (!player) return;

  if (req->techId.empty()) {
    if (auto removed = ClearResearchInputs(*player)) {
      log->Info("Deleted", *removed, "research connections on tech clear");
    }
    {
      auto lock = player->WriteLock();
      player->ActiveResearch.reset();
    }
    ReplyOK(client, kReply);
    log->Info("Cleared active research for player", client.PlayerID());
    return;
  }

  const auto cfg = CurrentConfig(*gameCfg);
  const config::TechDef* tech = cfg->FindTech(req->techId);
  if (tech == nullptr) return ReplyFailure(client, kReply, "unknown tech: " + req->techId);
  if (auto ok = CheckResearchable(*player, req->techId, *tech); !ok)
    return ReplyFailure(client, kReply, ok.error().text);
  const std::int64_t totalCycles = TotalCycles(*tech);

  if (auto removed = ClearResearchInputs(*player)) {
    log->Info("Deleted", *removed, "research input connections for tech switch");
  }
  {
    auto lock = player->WriteLock();
    player->ActiveResearch = entity::ResearchProgress{.TechID = req->techId, .StartTime = 0, .Progress = 0};
  }
  client.SendMessage(kReply, protocol::SetActiveResearchReply{.techId = req->techId, .totalCycles = totalCycles});
  log->Info("Set active research to", req->techId, "for player", client.PlayerID());
}

void BuildingHandler::HandleGetBuildingDetail(protocol::Conn& client, const json::Value& payload) {
  constexpr auto kReply = protocol::GET_BUILDING_DETAIL_RESPONSE;
  auto req = DecodeRequest<protocol::BuildingIDRequest>(payload);
  if (!req) return ReplyFailure(client, kReply, kInvalidRequest);

  auto player = store->GetPlayer(client.PlayerID());
  if (!player) return ReplyFailure(client, kReply, "player not found");
  auto world = player->GetCurrentWorld();
  if (!world) return ReplyFailure(client, kReply, kNoCurrentWorld);
  const auto cfg = CurrentConfig(*gameCfg);
  entity::Workflow& wf = *world->Workflow;

  std::optional<protocol::BuildingDetail> detail;
  {
    std::shared_lock lock(wf.Mu);
    if (const entity::Building* b = wf.FindBuilding(req->buildingId)) {
      detail = MakeBuildingDetail(*cfg, *player, *b);
    }
  }
  if (!detail) return ReplyFailure(client, kReply, kBuildingNotFound);
  client.SendMessage(kReply, *detail);
}

}  // namespace veltra::handler
