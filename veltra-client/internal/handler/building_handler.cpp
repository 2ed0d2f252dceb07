/*
 * Turns building and research requests into calls on the game rules and answers with the rule's
 * result or its error text. The payload is decoded first, so a malformed request is refused before
 * any rule runs or lock is taken. The rules do their own locking, while the detail read takes the
 * world's workflow lock here. Its two entry points share one routine, which either waits for that
 * lock or gives up without sending anything.
 */
#include "internal/handler/building_handler.h"

#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>

#include "internal/handler/bound_player.h"
#include "internal/handler/building_detail.h"
#include "internal/handler/reply.h"
#include "internal/protocol/building_messages.h"
#include "internal/protocol/message_catalogue.h"
#include "internal/rules/building_config.h"
#include "internal/rules/building_placement.h"
#include "internal/rules/current_config.h"
#include "internal/rules/research.h"
#include "internal/rules/rules.h"

namespace veltra::handler {

BuildingHandler::BuildingHandler(std::shared_ptr<config::GameConfigManager> gameCfg, HandlerConfig handlerCfg,
                                 std::shared_ptr<domain::Store> store, std::shared_ptr<logger::Logger> log)
    : gameCfg(std::move(gameCfg)), handlerCfg(std::move(handlerCfg)), store(std::move(store)), log(std::move(log)) {}

std::shared_ptr<BuildingHandler> NewBuildingHandler(std::shared_ptr<config::GameConfigManager> gameCfg,
                                                    HandlerConfig handlerCfg, std::shared_ptr<domain::Store> store,
                                                    std::shared_ptr<logger::Logger> log) {
  return std::make_shared<BuildingHandler>(std::move(gameCfg), std::move(handlerCfg), std::move(store), std::move(log));
}

void BuildingHandler::HandleCreateBuilding(protocol::Conn& client, const json::Value& payload) {
  constexpr auto kReply = protocol::CREATE_BUILDING_RESPONSE;
  auto req = DecodeRequest<protocol::CreateBuildingRequest>(payload);
  if (!req) return ReplyFailure(client, kReply, kInvalidRequest);

  // The buildingId member wins over type: with "a" in buildingId and "b" in type, "a" is placed.
  // If both are empty, the empty id goes on to the rule.
  const std::string defID = req->buildingId.empty() ? req->type : req->buildingId;
  const auto cfg = rules::CurrentConfig(*gameCfg);
  auto placed = rules::PlaceBuilding(*log, *cfg, *store, client.PlayerID(), defID, req->position.x, req->position.y,
                                     handlerCfg.DeductBuildingCost == 1);
  if (!placed) return ReplyFailure(client, kReply, placed.error().text);
  client.SendMessage(kReply, protocol::CreateBuildingReply{.buildingId = *placed});
}

void BuildingHandler::HandleDeleteBuilding(protocol::Conn& client, const json::Value& payload) {
  constexpr auto kReply = protocol::DELETE_BUILDING_RESPONSE;
  auto req = DecodeRequest<protocol::BuildingIDRequest>(payload);
  if (!req) return ReplyFailure(client, kReply, kInvalidRequest);
  const std::string& id = req->buildingId;
  log->Info("[DeleteBuilding] Received request from player:", client.PlayerID(), "buildingId:", id);

  const auto cfg = rules::CurrentConfig(*gameCfg);
  auto removed = rules::DeleteBuilding(*log, *cfg, *store, client.PlayerID(), id);
  if (!removed) return ReplyFailure(client, kReply, removed.error().text);
  // Worlds can go together with the building, so the reply carries their ids. The list is moved
  // out of the result, which must not be read afterwards.
  client.SendMessage(kReply, protocol::DeleteBuildingReply{.deletedWorldIds = std::move(*removed)});
}

void BuildingHandler::HandleUpdateBuildingConfig(protocol::Conn& client, const json::Value& payload) {
  constexpr auto kReply = protocol::UPDATE_BUILDING_CONFIG_RESPONSE;
  auto req = DecodeRequest<protocol::UpdateBuildingConfigRequest>(payload);
  if (!req) return ReplyFailure(client, kReply, kInvalidRequest);

  // The optional settings are moved out of the request, so below this point only its position and
  // buildingId may still be read.
  rules::BuildingConfigChange change{.recipeId = std::move(req->recipeId),
                                     .techId = std::move(req->techId),
                                     .resourceId = std::move(req->resourceId),
                                     .storageMode = std::move(req->storageMode),
                                     .resourceFilter = std::move(req->resourceFilter),
                                     .worldName = std::move(req->worldName)};
  // The flag tells a position of 0, 0 apart from a request that gives no position; without it the
  // two would look the same to the rule.
  if (req->position) {
    change.hasPosition = true;
    change.x = req->position->x;
    change.y = req->position->y;
  }
  auto applied = rules::UpdateBuildingConfig(*log, *store, client.PlayerID(), req->buildingId, std::move(change));
  if (!applied) return ReplyFailure(client, kReply, applied.error().text);
  ReplyOK(client, kReply);
}

void BuildingHandler::HandleSetActiveResearch(protocol::Conn& client, const json::Value& payload) {
  constexpr auto kReply = protocol::SET_ACTIVE_RESEARCH_RESPONSE;
  auto req = DecodeRequest<protocol::SetActiveResearchRequest>(payload);
  if (!req) return ReplyFailure(client, kReply, kInvalidRequest);

  // BoundPlayer is given the connection and the reply id so that it can answer the failure itself;
  // sending another reply here would answer the request twice.
  auto player = BoundPlayer(client, *store, kReply);
  if (!player) return;

  // An empty techId is a valid request that clears the choice. It is handled before the config is
  // fetched, since clearing needs no tech data.
  if (req->techId.empty()) {
    rules::ClearActiveResearch(*log, *player);
    ReplyOK(client, kReply);
    log->Info("Cleared active research for player", client.PlayerID());
    return;
  }

  const auto cfg = rules::CurrentConfig(*gameCfg);
  auto totalCycles = rules::SetActiveResearch(*log, *cfg, *player, req->techId);
  if (!totalCycles) return ReplyFailure(client, kReply, totalCycles.error().text);
  client.SendMessage(kReply, protocol::SetActiveResearchReply{.techId = req->techId, .totalCycles = *totalCycles});
  log->Info("Set active research to", req->techId, "for player", client.PlayerID());
}

void BuildingHandler::HandleGetBuildingDetail(protocol::Conn& client, const json::Value& payload) {
  // The result can be dropped because the waiting form returns true on every path.
  answerDetail(client, payload, true);
}

bool BuildingHandler::TryGetBuildingDetail(protocol::Conn& client, const json::Value& payload) {
  return answerDetail(client, payload, false);
}

// True means that the request has been answered, be it with the detail or with a failure, so the
// caller must not run it again. False comes only from the brief attempt at the lock, before any
// message is sent, so the same request can still be handled later.
bool BuildingHandler::answerDetail(protocol::Conn& client, const json::Value& payload, bool wait) {
  constexpr auto kReply = protocol::GET_BUILDING_DETAIL_RESPONSE;
  auto req = DecodeRequest<protocol::BuildingIDRequest>(payload);
  if (!req) {
    ReplyFailure(client, kReply, kInvalidRequest);
    return true;
  }

  // The player's lock is the last in the order, so no holder of it waits
  // for another: taking it is short even here.
  auto player = store->GetPlayer(client.PlayerID());
  if (!player) {
    ReplyFailure(client, kReply, "player not found");
    return true;
  }
  auto world = player->GetCurrentWorld();
  if (!world) {
    ReplyFailure(client, kReply, rules::kNoCurrentWorld);
    return true;
  }
  const auto cfg = rules::CurrentConfig(*gameCfg);
  entity::Workflow& wf = *world->Workflow;

  // Filled under the lock but sent after its release, so that sending does not hold up the world's
  // writers. If it is still empty after the block, the building was not found.
  std::optional<protocol::BuildingDetail> detail;
  {
    // Starts without owning the lock, so both ways of taking it end in the same owner, which
    // releases it at the end of the block, also on an early return or an exception.
    std::shared_lock lock(wf.Mu, std::defer_lock);
    if (wait) {
      lock.lock();
    } else if (wf.Mu.TryLockSharedBriefly()) {
      // The brief attempt has already taken the shared lock, so it is adopted; locking again would
      // leave one hold that is never released.
      lock = std::shared_lock(wf.Mu, std::adopt_lock);
    } else {
      return false;
    }
    // The pointer refers to a building inside the workflow, so it is used only while the lock is
    // held; what leaves the block is the detail built from it. MakeBuildingDetail also needs this
    // lock held.
    if (const entity::Building* b = wf.FindBuilding(req->buildingId)) {
      detail = MakeBuildingDetail(*cfg, *player, *b);
    }
  }
  if (!detail) {
    ReplyFailure(client, kReply, rules::kBuildingNotFound);
    return true;
  }
  client.SendMessage(kReply, *detail);
  return true;
}

}  // namespace veltra::handler
