/*
 * Translates world and gate requests into rule calls and their results into replies. Apart from
 * the world list, each handler decodes its payload, runs one rule for the connection's player and
 * stops at the first failure with a failure reply. A success is answered first and logged
 * afterwards. The world list has no rule behind it: it reads the player directly and so has to
 * take the read lock itself.
 */
#include "internal/handler/world_handler.h"

#include <utility>

#include "internal/handler/bound_player.h"
#include "internal/handler/reply.h"
#include "internal/protocol/message_catalogue.h"
#include "internal/protocol/world_messages.h"
#include "internal/rules/current_config.h"
#include "internal/rules/gate_ports.h"
#include "internal/rules/player_world.h"
#include "internal/rules/world_deletion.h"
#include "internal/rules/world_gate_pair.h"

namespace veltra::handler {

WorldHandler::WorldHandler(std::shared_ptr<config::GameConfigManager> gameCfg, std::shared_ptr<domain::Store> store,
                           std::shared_ptr<logger::Logger> log)
    : gameCfg(std::move(gameCfg)), store(std::move(store)), log(std::move(log)) {}

void WorldHandler::HandleCreateWorldGate(protocol::Conn& client, const json::Value& payload) {
  constexpr auto kReply = protocol::CREATE_WORLD_GATE_RESPONSE;
  auto req = DecodeRequest<protocol::CreateWorldGateRequest>(payload);
  if (!req) return ReplyFailure(client, kReply, kInvalidRequest);

  const auto cfg = rules::CurrentConfig(*gameCfg);
  // The name is passed without being moved, because the reply and the log line below still read it
  // from the request. Name and position are not checked here; a refusal comes back as the rule's
  // error text.
  auto pair = rules::CreateWorldGate(*cfg, *store, client.PlayerID(), req->worldName, req->position.x, req->position.y);
  if (!pair) return ReplyFailure(client, kReply, pair.error().text);
  client.SendMessage(kReply, protocol::CreateWorldGateReply{.worldId = pair->worldId,
                                                            .worldName = req->worldName,
                                                            .parentGateId = pair->parentGateId,
                                                            .childGateId = pair->childGateId});
  log->Info("World gate created:", req->worldName, "for player", client.PlayerID());
}

void WorldHandler::HandleSwitchWorld(protocol::Conn& client, const json::Value& payload) {
  constexpr auto kReply = protocol::SWITCH_WORLD_RESPONSE;
  auto req = DecodeRequest<protocol::WorldIDRequest>(payload);
  if (!req) return ReplyFailure(client, kReply, kInvalidRequest);

  // On success the rule hands back the world's name, so the reply and the log need no second
  // look-up that could find the world renamed or gone.
  auto name = rules::SwitchWorld(*store, client.PlayerID(), req->worldId);
  if (!name) return ReplyFailure(client, kReply, name.error().text);
  client.SendMessage(kReply, protocol::SwitchWorldReply{.worldId = req->worldId, .worldName = *name});
  log->Info("Player", client.PlayerID(), "switched to world:", *name);
}

void WorldHandler::HandleDeleteWorld(protocol::Conn& client, const json::Value& payload) {
  constexpr auto kReply = protocol::DELETE_WORLD_RESPONSE;
  auto req = DecodeRequest<protocol::WorldIDRequest>(payload);
  if (!req) return ReplyFailure(client, kReply, kInvalidRequest);

  // On success the result holds the deleted world itself. That pointer keeps the object alive, so
  // its name can still be read for the log line after the removal.
  auto world = rules::DeleteWorld(*store, client.PlayerID(), req->worldId);
  if (!world) return ReplyFailure(client, kReply, world.error().text);
  ReplyOK(client, kReply);
  log->Info("World deleted:", (*world)->GetName(), "for player", client.PlayerID());
}

void WorldHandler::HandleGetWorlds(protocol::Conn& client, const json::Value& /*payload*/) {
  constexpr auto kReply = protocol::GET_WORLDS_RESPONSE;
  // The reply number is handed to the look-up; when it yields null, this handler returns without
  // sending anything of its own.
  auto player = BoundPlayer(client, *store, kReply);
  if (!player) return;

  protocol::GetWorldsReply reply;
  // Runs before the player's read lock is taken below, so GetAllWorlds and GetName are not called
  // with that lock held. Keep this order: a call that locks the player again from inside the block
  // could deadlock.
  for (const auto& w : player->GetAllWorlds()) {
    reply.worlds.push_back(protocol::WorldEntry{
        .id = w->ID, .name = w->GetName(), .createdAt = w->CreatedAt, .parentWorldId = w->ParentWorldID});
  }
  {
    // Both IDs are copied under one lock, so they belong to the same moment. The inner block ends
    // the lock before the reply is encoded and sent.
    auto lock = player->ReadLock();
    reply.currentWorldId = player->CurrentWorldID;
    reply.rootWorldId = player->RootWorldID;
  }
  client.SendMessage(kReply, reply);
}

void WorldHandler::HandleAddWorldGatePort(protocol::Conn& client, const json::Value& payload) {
  constexpr auto kReply = protocol::ADD_WORLD_GATE_PORT_RESPONSE;
  auto req = DecodeRequest<protocol::AddWorldGatePortRequest>(payload);
  if (!req) return ReplyFailure(client, kReply, kInvalidRequest);

  // One request yields two ports: the reply names the port on the given building and its mirror,
  // so the client learns both IDs at once.
  auto ports = rules::AddGatePort(*store, client.PlayerID(), req->buildingId, req->portType, req->resourceId);
  if (!ports) return ReplyFailure(client, kReply, ports.error().text);
  client.SendMessage(kReply,
                     protocol::AddWorldGatePortReply{.portId = ports->portId, .mirrorPortId = ports->mirrorPortId});
  log->Info("World gate port added:", req->portType, req->resourceId, "for building", req->buildingId);
}

void WorldHandler::HandleRemoveWorldGatePort(protocol::Conn& client, const json::Value& payload) {
  constexpr auto kReply = protocol::REMOVE_WORLD_GATE_PORT_RESPONSE;
  auto req = DecodeRequest<protocol::RemoveWorldGatePortRequest>(payload);
  if (!req) return ReplyFailure(client, kReply, kInvalidRequest);

  // The request names a port on one building only, and success has no data to return, so the
  // result is needed just for its error text.
  if (auto removed = rules::RemoveGatePort(*store, client.PlayerID(), req->buildingId, req->portId); !removed) {
    return ReplyFailure(client, kReply, removed.error().text);
  }
  ReplyOK(client, kReply);
  log->Info("World gate port removed:", req->portId, "from building", req->buildingId);
}

// The handler shares ownership of the three objects, so they live at least as long as it does.
std::shared_ptr<WorldHandler> NewWorldHandler(std::shared_ptr<config::GameConfigManager> gameCfg,
                                              std::shared_ptr<domain::Store> store,
                                              std::shared_ptr<logger::Logger> log) {
  return std::make_shared<WorldHandler>(std::move(gameCfg), std::move(store), std::move(log));
}

}  // namespace veltra::handler
