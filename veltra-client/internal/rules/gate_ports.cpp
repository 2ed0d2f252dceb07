#include "internal/rules/gate_ports.h"

#include <mutex>
#include <shared_mutex>
#include <utility>

#include "internal/domain/entity/building_kind.h"
#include "internal/rules/player_world.h"
#include "internal/rules/rules.h"
#include "pkg/utils/generate_id.h"

namespace veltra::rules {
namespace {

constexpr const char* kGateNotFound = "world gate not found";
constexpr const char* kMirrorNotFound = "mirror building not found";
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

void AddPort(entity::Building& gate, bool input, const std::string& portID, const std::string& resourceID,
             const std::string& mirrorPortID) {
  if (input) {
    gate.AddInputPort(portID, resourceID, mirrorPortID);
  } else {
    gate.AddOutputPort(portID, resourceID, mirrorPortID);
  }
}

}  // namespace

Result<GatePortPair> AddGatePort(const domain::Store& store, std::string_view playerID, std::string_view gateID,
                                 std::string_view portType, const std::string& resourceID) {
  auto bound = FindPlayerWorld(store, playerID);
  if (!bound) return std::unexpected(std::move(bound.error()));
  auto& [player, world] = *bound;

  auto& wf = *world->Workflow;
  std::string linkedID;
  std::string mirrorID;
  {
    std::shared_lock lock(wf.Mu);
    const auto* gate = FindGate(wf, gateID);
    if (gate == nullptr) return Fail(kGateNotFound);
    linkedID = gate->LinkedWorldID;
    mirrorID = gate->MirrorBuildingID;
  }
  auto linked = player->GetWorld(linkedID);
  if (!linked) return Fail(kLinkedWorldNotFound);
  auto& linkedWf = *linked->Workflow;
  {
    std::shared_lock lock(linkedWf.Mu);
    if (linkedWf.FindBuilding(mirrorID) == nullptr) return Fail(kMirrorNotFound);
  }

  GatePortPair ids{.portId = utils::GenerateID(), .mirrorPortId = utils::GenerateID()};
  const bool input = portType == kInputPort;

  // Both gates are looked up again under the write locks: either may have
  // been deleted since the checks above.
  {
    std::unique_lock lock(wf.Mu);
    auto* gate = FindGate(wf, gateID);
    if (gate == nullptr) return Fail(kGateNotFound);
    AddPort(*gate, input, ids.portId, resourceID, ids.mirrorPortId);
  }
  bool mirrored = false;
  {
    std::unique_lock lock(linkedWf.Mu);
    if (auto* mirror = linkedWf.FindBuilding(mirrorID)) {
      AddPort(*mirror, !input, ids.mirrorPortId, resourceID, ids.portId);
      mirrored = true;
    }
  }
  if (!mirrored) {
    // A port without its twin would never pass goods: take it back.
    std::unique_lock lock(wf.Mu);
    if (auto* gate = FindGate(wf, gateID)) gate->RemovePort(ids.portId);
    return Fail(kMirrorNotFound);
  }
  return ids;
}

Result<void> RemoveGatePort(const domain::Store& store, std::string_view playerID, std::string_view gateID,
                            std::string_view portID) {
  auto bound = FindPlayerWorld(store, playerID);
  if (!bound) return std::unexpected(std::move(bound.error()));
  auto& [player, world] = *bound;

  auto& wf = *world->Workflow;
  std::string linkedID;
  std::string mirrorID;
  std::string twinID;
  {
    std::unique_lock lock(wf.Mu);
    auto* gate = FindGate(wf, gateID);
    if (gate == nullptr) return Fail(kGateNotFound);
    linkedID = gate->LinkedWorldID;
    mirrorID = gate->MirrorBuildingID;
    twinID = TwinPortID(*gate, portID);
    if (!gate->RemovePort(portID)) return Fail("port not found");
  }

  if (!twinID.empty()) {
    if (auto linked = player->GetWorld(linkedID)) {
      std::unique_lock lock(linked->Workflow->Mu);
      if (auto* mirror = linked->Workflow->FindBuilding(mirrorID)) mirror->RemovePort(twinID);
    }
  }
  return {};
}

}  // namespace veltra::rules
