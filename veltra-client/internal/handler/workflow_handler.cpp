/*
 * Turns conveyor requests into calls of the rules and each outcome into one reply. The handlers
 * share one path: decode the payload, call a single rule with the connection's player ID, then
 * send the rule's error text or a success. They take no lock and look up no player or world
 * themselves, so such failures come back through the rule's result.
 */
#include "internal/handler/workflow_handler.h"

#include <utility>

#include "internal/handler/reply.h"
#include "internal/protocol/conveyor_messages.h"
#include "internal/protocol/message_catalogue.h"
#include "internal/rules/conveyors.h"
#include "internal/rules/current_config.h"

namespace veltra::handler {

WorkflowHandler::WorkflowHandler(std::shared_ptr<config::GameConfigManager> gameCfg,
                                 std::shared_ptr<domain::Store> store, std::shared_ptr<logger::Logger> log)
    : gameCfg(std::move(gameCfg)), store(std::move(store)), log(std::move(log)) {}

void WorkflowHandler::HandleCreateConveyor(protocol::Conn& client, const json::Value& payload) {
  constexpr auto kReply = protocol::CREATE_CONVEYOR_RESPONSE;
  auto req = DecodeRequest<protocol::CreateConveyorRequest>(payload);
  if (!req) {
    log->Error("Failed to unmarshal create connection request", req.error());
    return ReplyFailure(client, kReply, kInvalidRequest);
  }
  // Only the lower bound can be checked without the buildings. Source port 0 with target port -1
  // is refused here, before any rule runs; 0 and 0 passes on.
  if (req->sourcePortIndex < 0 || req->targetPortIndex < 0) return ReplyFailure(client, kReply, kInvalidRequest);

  log->Info("[CreateConnection] Request received", "source:", req->sourceBuildingId, "target:", req->targetBuildingId);

  // The rule gets this configuration by reference, so the local must live until the call returns.
  const auto cfg = rules::CurrentConfig(*gameCfg);
  // The three strings are moved out of the request here. Anything that needs them, like the log
  // line above, has to come before this call.
  auto id = rules::CreateConveyor(*log, *cfg, *store, client.PlayerID(),
                                  rules::ConveyorEnds{.sourceBuildingId = std::move(req->sourceBuildingId),
                                                      .targetBuildingId = std::move(req->targetBuildingId),
                                                      .sourcePortIndex = req->sourcePortIndex,
                                                      .targetPortIndex = req->targetPortIndex,
                                                      .resourceId = std::move(req->resourceId)});
  if (!id) return ReplyFailure(client, kReply, id.error().text);
  // Both members carry the one new ID: a conveyor created as "c7" is reported as connectionId "c7"
  // and conveyorId "c7".
  client.SendMessage(kReply, protocol::CreateConveyorReply{.connectionId = *id, .conveyorId = *id});
}

// Uses the same request type as HandleUpdateConveyorConfig, but a resourceId sent with a delete is
// not looked at.
void WorkflowHandler::HandleDeleteConveyor(protocol::Conn& client, const json::Value& payload) {
  constexpr auto kReply = protocol::DELETE_CONVEYOR_RESPONSE;
  auto req = DecodeRequest<protocol::ConveyorConfigRequest>(payload);
  if (!req) return ReplyFailure(client, kReply, kInvalidRequest);
  auto removed = rules::DeleteConveyor(*store, client.PlayerID(), req->ConveyorID());
  if (!removed) return ReplyFailure(client, kReply, removed.error().text);
  ReplyOK(client, kReply);
}

void WorkflowHandler::HandleUpdateConveyorConfig(protocol::Conn& client, const json::Value& payload) {
  constexpr auto kReply = protocol::UPDATE_CONVEYOR_CONFIG_RESPONSE;
  auto req = DecodeRequest<protocol::ConveyorConfigRequest>(payload);
  if (!req) return ReplyFailure(client, kReply, kInvalidRequest);
  // The resource is passed on as decoded, with no check here for an empty one; whether the change
  // is accepted is the rule's decision.
  auto changed = rules::SetConveyorResource(*store, client.PlayerID(), req->ConveyorID(), req->resourceId);
  if (!changed) return ReplyFailure(client, kReply, changed.error().text);
  ReplyOK(client, kReply);
}

std::shared_ptr<WorkflowHandler> NewWorkflowHandler(std::shared_ptr<config::GameConfigManager> gameCfg,
                                                    std::shared_ptr<domain::Store> store,
                                                    std::shared_ptr<logger::Logger> log) {
  return std::make_shared<WorkflowHandler>(std::move(gameCfg), std::move(store), std::move(log));
}

}  // namespace veltra::handler
