#include "internal/handler/workflow_handler.h"

#include <mutex>
#include <string>
#include <utility>

#include "internal/domain/entity/building_kind.h"
#include "internal/domain/entity/connection.h"
#include "internal/handler/bound_player.h"
#include "internal/handler/conveyor_resource.h"
#include "internal/handler/current_config.h"
#include "internal/handler/reply.h"
#include "internal/protocol/conveyor_messages.h"
#include "internal/protocol/message_catalogue.h"
#include "pkg/utils/generate_id.h"

namespace veltra::handler {
namespace {

// Calls change(workflow, conveyor) for the conveyor a delete or re-target
// request names in the current world, under the workflow's lock held for
// writing, then replies "ok"; every failure is replied instead.
template <class Change>
void ChangeConveyor(protocol::Conn& client, const domain::Store& store, const json::Value& payload,
                    std::uint32_t replyID, Change change) {
  auto req = DecodeRequest<protocol::ConveyorConfigRequest>(payload);
  if (!req) return ReplyFailure(client, replyID, kInvalidRequest);
  auto bound = BoundPlayerWorld(client, store, replyID);
  if (!bound) return;

  auto& wf = *bound->world->Workflow;
  {
    std::unique_lock lock(wf.Mu);
    auto it = wf.Connections.find(req->ConveyorID());
    if (it == wf.Connections.end()) return ReplyFailure(client, replyID, "connection not found");
    change(wf, *it->second, *req);
  }
  ReplyOK(client, replyID);
}

}  // namespace

WorkflowHandler::WorkflowHandler(std::shared_ptr<config::GameConfigManager> gameCfg,
                                 std::shared_ptr<domain::Store> store, std::shared_ptr<engine::Hub> hub,
                                 std::shared_ptr<logger::Logger> log)
    : gameCfg(std::move(gameCfg)), store(std::move(store)), hub(std::move(hub)), log(std::move(log)) {}

void WorkflowHandler::HandleCreateConveyor(protocol::Conn& client, const json::Value& payload) {
  constexpr auto kReply = protocol::CREATE_CONVEYOR_RESPONSE;
  auto req = DecodeRequest<protocol::CreateConveyorRequest>(payload);
  if (!req) {
    log->Error("Failed to unmarshal create connection request", req.error());
    return ReplyFailure(client, kReply, kInvalidRequest);
  }
  if (req->sourcePortIndex < 0 || req->targetPortIndex < 0) return ReplyFailure(client, kReply, kInvalidRequest);

  log->Info("[CreateConnection] Request received", "source:", req->sourceBuildingId, "target:",
            req->targetBuildingId);

  auto player = store->GetPlayer(client.PlayerID());
  if (!player) {
    log->Error("[CreateConnection] Player not found:", client.PlayerID());
    return ReplyFailure(client, kReply, kNotAuthenticated);
  }
  auto world = player->GetCurrentWorld();
  if (!world) return ReplyFailure(client, kReply, kNoCurrentWorld);

  auto& wf = *world->Workflow;
  std::string id;
  std::string resource;
  Result<void> added;
  {
    // Held from the look-ups through AddConnection, so neither end changes
    // in between and the tick only ever sees the conveyor complete.
    std::unique_lock lock(wf.Mu);
    const auto* source = wf.FindBuilding(req->sourceBuildingId);
    if (source == nullptr) return ReplyFailure(client, kReply, "source building not found");
    const auto* target = wf.FindBuilding(req->targetBuildingId);
    if (target == nullptr) return ReplyFailure(client, kReply, "target building not found");

    const auto cfg = CurrentConfig(*gameCfg);
    resource = req->resourceId;
    if (resource.empty()) {
      resource = source->Type == entity::kKindWarehouse
                     ? inferInputResource(*cfg, *player, *target, req->targetPortIndex)
                     : inferOutputResource(*cfg, *source, req->sourcePortIndex);
    }
    log->Debug("[CreateConnection] Inferred resource:", resource, "sourceType:", source->Type,
               "targetType:", target->Type, "srcPort:", req->sourcePortIndex, "tgtPort:", req->targetPortIndex,
               "tgtInputPorts:", target->InputPorts.size(), "srcOutputPorts:", source->OutputPorts.size());

    if (auto valid = validateResourceMatching(*cfg, *source, *target, resource, req->sourcePortIndex,
                                              req->targetPortIndex, *log);
        !valid) {
      lock.unlock();
      log->Warn("[CreateConnection] Resource validation failed:", valid.error().text);
      return ReplyFailure(client, kReply, valid.error().text);
    }

    id = utils::GenerateID();
    added = wf.AddConnection(entity::NewConnection(id, req->sourceBuildingId, req->targetBuildingId,
                                                   req->sourcePortIndex, req->targetPortIndex, resource));
  }
  if (!added) {
    log->Error("[CreateConnection] Failed to add connection:", added.error());
    return ReplyFailure(client, kReply, added.error().text);
  }
  log->Info("[CreateConnection] Connection created successfully", "id:", id, "resource:", resource);
  client.SendMessage(kReply, protocol::CreateConveyorReply{.connectionId = id, .conveyorId = id});
}

void WorkflowHandler::HandleDeleteConveyor(protocol::Conn& client, const json::Value& payload) {
  // Goods already delivered stay in the target's input buffer.
  ChangeConveyor(client, *store, payload, protocol::DELETE_CONVEYOR_RESPONSE,
                 [](entity::Workflow& wf, const entity::Connection& c, const protocol::ConveyorConfigRequest&) {
                   wf.RemoveConnection(std::string(c.ID));  // a copy: c goes with it
                 });
}

void WorkflowHandler::HandleUpdateConveyorConfig(protocol::Conn& client, const json::Value& payload) {
  // Re-targeting is the player's call: the ends are not checked again.
  ChangeConveyor(client, *store, payload, protocol::UPDATE_CONVEYOR_CONFIG_RESPONSE,
                 [](entity::Workflow& wf, entity::Connection& c, const protocol::ConveyorConfigRequest& req) {
                   if (!req.resourceId.empty()) wf.SetConnectionResource(c, req.resourceId);
                 });
}

std::shared_ptr<WorkflowHandler> NewWorkflowHandler(std::shared_ptr<config::GameConfigManager> gameCfg,
                                                    std::shared_ptr<domain::Store> store,
                                                    std::shared_ptr<engine::Hub> hub,
                                                    std::shared_ptr<logger::Logger> log) {
  return std::make_shared<WorkflowHandler>(std::move(gameCfg), std::move(store), std::move(hub), std::move(log));
}

}  // namespace veltra::handler
