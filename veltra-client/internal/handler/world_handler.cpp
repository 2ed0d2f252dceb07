#include "internal/handler/world_handler.h"

#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>

#include "internal/domain/entity/building_kind.h"
#include "internal/handler/bound_player.h"
#include "internal/handler/current_config.h"
#include "internal/handler/reply.h"
#include "internal/handler/world_gate_pair.h"
#include "internal/protocol/message_catalogue.h"
#include "internal/protocol/world_messages.h"
#include "pkg/utils/generate_id.h"

namespace veltra::handler {
namespace {

constexpr const char* kWorldNotFound = "world not found";
constexpr const char* kGateNotFound = "world gate not found";
constexpr const char* kMirrorNotFound = "mirror building not found";

// Both gates made by the world-gate request carry this definition id; no
// definition of the game data is consulted.
constexpr std::string_view kGateDefID = "world_gate";
constexpr std::string_view kInputPort = "input";

// The world gate under that id, or nullptr when there is none or the
// building is of another kind. Caller holds the workflow's Mu.
entity::Building* FindGate(const entity::Workflow& wf, std::string_view id) {
  auto* b = wf.FindBuilding(id);
  return b != nullptr && b->Type == entity::kKindWorldGate ? b : nullptr;
}

// The twin of a port: the mirror named by the first input port with that
// id, else by the first output port with it; empty when neither names one.
std::string TwinPortID(const entity::Building& gate, std::string_view portID) {
  for (const auto& p : gate.InputPorts) {
    if (p.PortID != portID) continue;
    if (!p.MirrorPortID.empty()) return p.MirrorPortID;
    break;
  }
  for (const auto& p : gate.OutputPorts) {
    if (p.PortID == portID) return p.MirrorPortID;
  }
  return {};
}

// A sub-world counts as empty when it holds nothing but the gate that leads
// back to its parent; a gate leading further down, or any other building,
// would leave goods or worlds behind. Caller holds the world's workflow Mu.
bool HoldsOnlyEntryGate(const entity::World& w) {
  const auto& buildings = w.Workflow->Buildings;
  if (buildings.empty()) return true;
  if (buildings.size() > 1) return false;
  const auto& b = *buildings.begin()->second;
  return b.Type == entity::kKindWorldGate && w.ParentWorldID && b.LinkedWorldID == *w.ParentWorldID;
}

}  // namespace

WorldHandler::WorldHandler(std::shared_ptr<config::GameConfigManager> gameCfg, std::shared_ptr<domain::Store> store,
                           std::shared_ptr<engine::Hub> hub, std::shared_ptr<logger::Logger> log)
    : gameCfg(std::move(gameCfg)), store(std::move(store)), hub(std::move(hub)), log(std::move(log)) {}

void WorldHandler::HandleCreateWorldGate(protocol::Conn& client, const json::Value& payload) {
  constexpr auto kReply = protocol::CREATE_WORLD_GATE_RESPONSE;
  auto req = DecodeRequest<protocol::CreateWorldGateRequest>(payload);
  if (!req) return ReplyFailure(client, kReply, kInvalidRequest);
  if (req->worldName.empty()) return ReplyFailure(client, kReply, "world name required");

  auto bound = BoundPlayerWorld(client, *store, kReply);
  if (!bound) return;
  auto& [player, world] = *bound;

  const auto cfg = CurrentConfig(*gameCfg);
  auto gate = entity::NewBuilding(utils::GenerateID(), std::string(entity::kKindWorldGate), req->position.x,
                                  req->position.y);
  gate->BuildingDefID = kGateDefID;
  auto sub = MakeSubWorld(*gate, req->worldName, player->ID, world->ID, DefaultResourceMap(*cfg),
                          std::string(kGateDefID));

  {
    // Under the lock that deleting a world holds while it removes the world,
    // so a gate is never placed in a world already gone and no sub-world is
    // left without its parent.
    std::unique_lock lock(world->Workflow->Mu);
    if (player->GetWorld(world->ID) != world) return ReplyFailure(client, kReply, kNoCurrentWorld);
    world->Workflow->AddBuilding(gate);
    player->AddWorld(sub.world);
  }

  client.SendMessage(kReply, protocol::CreateWorldGateReply{.worldId = sub.world->ID,
                                                  .worldName = req->worldName,
                                                  .parentGateId = gate->ID,
                                                  .childGateId = sub.entryGate->ID});
  log->Info("World gate created:", req->worldName, "for player", client.PlayerID());
}

void WorldHandler::HandleSwitchWorld(protocol::Conn& client, const json::Value& payload) {
  constexpr auto kReply = protocol::SWITCH_WORLD_RESPONSE;
  auto req = DecodeRequest<protocol::WorldIDRequest>(payload);
  if (!req) return ReplyFailure(client, kReply, kInvalidRequest);

  auto player = BoundPlayer(client, *store, kReply);
  if (!player) return;
  auto world = player->GetWorld(req->worldId);
  if (!world || !player->SetCurrentWorld(req->worldId)) return ReplyFailure(client, kReply, kWorldNotFound);

  const auto name = world->GetName();
  client.SendMessage(kReply, protocol::SwitchWorldReply{.worldId = world->ID, .worldName = name});
  log->Info("Player", client.PlayerID(), "switched to world:", name);
}

void WorldHandler::HandleDeleteWorld(protocol::Conn& client, const json::Value& payload) {
  constexpr auto kReply = protocol::DELETE_WORLD_RESPONSE;
  auto req = DecodeRequest<protocol::WorldIDRequest>(payload);
  if (!req) return ReplyFailure(client, kReply, kInvalidRequest);

  auto player = BoundPlayer(client, *store, kReply);
  if (!player) return;
  if (req->worldId == player->RootWorldID) return ReplyFailure(client, kReply, "cannot delete root world");
  auto world = player->GetWorld(req->worldId);
  if (!world) return ReplyFailure(client, kReply, kWorldNotFound);

  {
    // Held until the world has left the player, so nothing can be placed in
    // it between the check and the removal.
    std::unique_lock lock(world->Workflow->Mu);
    if (!HoldsOnlyEntryGate(*world)) return ReplyFailure(client, kReply, "world must be empty before deletion");
    // One write lock for both, so a switch to this world cannot slip in
    // between and leave the player with a current world that is gone.
    auto playerLock = player->WriteLock();
    if (player->CurrentWorldID == world->ID) player->CurrentWorldID = player->RootWorldID;
    player->Worlds.erase(world->ID);
  }

  // The gate leading here goes too (with its conveyors, without refund).
  if (world->ParentWorldID) {
    if (auto parent = player->GetWorld(*world->ParentWorldID)) {
      auto& wf = *parent->Workflow;
      std::unique_lock lock(wf.Mu);
      std::string gateID;
      for (const auto& [id, b] : wf.Buildings) {
        if (b->Type == entity::kKindWorldGate && b->LinkedWorldID == world->ID) {
          gateID = id;
          break;
        }
      }
      if (!gateID.empty()) wf.RemoveBuilding(gateID);
    }
  }

  ReplyOK(client, kReply);
  log->Info("World deleted:", world->GetName(), "for player", client.PlayerID());
}

void WorldHandler::HandleGetWorlds(protocol::Conn& client, const json::Value& /*payload*/) {
  constexpr auto kReply = protocol::GET_WORLDS_RESPONSE;
  auto player = BoundPlayer(client, *store, kReply);
  if (!player) return;

  protocol::GetWorldsReply reply;
  for (const auto& w : player->GetAllWorlds()) {
    reply.worlds.push_back(protocol::WorldEntry{.id = w->ID, .name = w->GetName(), .createdAt = w->CreatedAt,
                                      .parentWorldId = w->ParentWorldID});
  }
  {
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

  auto bound = BoundPlayerWorld(client, *store, kReply);
  if (!bound) return;
  auto& [player, world] = *bound;

  auto& wf = *world->Workflow;
  std::string linkedID;
  std::string mirrorID;
  {
    std::shared_lock lock(wf.Mu);
    const auto* gate = FindGate(wf, req->buildingId);
    if (gate == nullptr) return ReplyFailure(client, kReply, kGateNotFound);
    linkedID = gate->LinkedWorldID;
    mirrorID = gate->MirrorBuildingID;
  }
  auto linked = player->GetWorld(linkedID);
  if (!linked) return ReplyFailure(client, kReply, "linked world not found");
  auto& linkedWf = *linked->Workflow;
  {
    std::shared_lock lock(linkedWf.Mu);
    if (linkedWf.FindBuilding(mirrorID) == nullptr) return ReplyFailure(client, kReply, kMirrorNotFound);
  }

  const auto portID = utils::GenerateID();
  const auto mirrorPortID = utils::GenerateID();
  const bool input = req->portType == kInputPort;

  // Both gates are looked up again under the write locks: either may have
  // been deleted since the checks above.
  {
    std::unique_lock lock(wf.Mu);
    auto* gate = FindGate(wf, req->buildingId);
    if (gate == nullptr) return ReplyFailure(client, kReply, kGateNotFound);
    if (input) {
      gate->AddInputPort(portID, req->resourceId, mirrorPortID);
    } else {
      gate->AddOutputPort(portID, req->resourceId, mirrorPortID);
    }
  }
  bool mirrored = false;
  {
    std::unique_lock lock(linkedWf.Mu);
    if (auto* mirror = linkedWf.FindBuilding(mirrorID)) {
      if (input) {
        mirror->AddOutputPort(mirrorPortID, req->resourceId, portID);
      } else {
        mirror->AddInputPort(mirrorPortID, req->resourceId, portID);
      }
      mirrored = true;
    }
  }
  if (!mirrored) {
    // A port without its twin would never pass goods: take it back.
    std::unique_lock lock(wf.Mu);
    if (auto* gate = FindGate(wf, req->buildingId)) gate->RemovePort(portID);
    return ReplyFailure(client, kReply, kMirrorNotFound);
  }

  client.SendMessage(kReply, protocol::AddWorldGatePortReply{.portId = portID, .mirrorPortId = mirrorPortID});
  log->Info("World gate port added:", req->portType, req->resourceId, "for building", req->buildingId);
}

void WorldHandler::HandleRemoveWorldGatePort(protocol::Conn& client, const json::Value& payload) {
  constexpr auto kReply = protocol::REMOVE_WORLD_GATE_PORT_RESPONSE;
  auto req = DecodeRequest<protocol::RemoveWorldGatePortRequest>(payload);
  if (!req) return ReplyFailure(client, kReply, kInvalidRequest);

  auto bound = BoundPlayerWorld(client, *store, kReply);
  if (!bound) return;
  auto& [player, world] = *bound;

  auto& wf = *world->Workflow;
  std::string linkedID;
  std::string mirrorID;
  std::string twinID;
  {
    std::unique_lock lock(wf.Mu);
    auto* gate = FindGate(wf, req->buildingId);
    if (gate == nullptr) return ReplyFailure(client, kReply, kGateNotFound);
    linkedID = gate->LinkedWorldID;
    mirrorID = gate->MirrorBuildingID;
    twinID = TwinPortID(*gate, req->portId);
    if (!gate->RemovePort(req->portId)) return ReplyFailure(client, kReply, "port not found");
  }

  // A missing linked world, mirror or twin is no error: this gate's port is
  // gone either way.
  if (!twinID.empty()) {
    if (auto linked = player->GetWorld(linkedID)) {
      std::unique_lock lock(linked->Workflow->Mu);
      if (auto* mirror = linked->Workflow->FindBuilding(mirrorID)) mirror->RemovePort(twinID);
    }
  }

  ReplyOK(client, kReply);
  log->Info("World gate port removed:", req->portId, "from building", req->buildingId);
}

std::shared_ptr<WorldHandler> NewWorldHandler(std::shared_ptr<config::GameConfigManager> gameCfg,
                                              std::shared_ptr<domain::Store> store,
                                              std::shared_ptr<engine::Hub> hub,
                                              std::shared_ptr<logger::Logger> log) {
  return std::make_shared<WorldHandler>(std::move(gameCfg), std::move(store), std::move(hub), std::move(log));
}

}  // namespace veltra::handler
