/*
 * Judges the end of a load run from two sides: the root world as a full sync describes it, and
 * every world as a save on disk holds it. Both sides pass their conveyors to CheckConveyors
 * through a getter, because JSON and saved structs are read differently. Faults are collected as
 * texts instead of stopping at the first. The sync side goes first, and conveyors its probes
 * manage to create are then part of the save.
 */
#include "tests/support/load/load_check.h"

#include <map>
#include <set>

#include "internal/savegame/manager.h"
#include "tests/support/game_session.h"
#include "tests/support/load/load_world_save.h"

namespace veltra::load {
namespace {

using test_support::Code;
using test_support::Text;

constexpr std::string_view kFinalSlot = "load-final";
// Index probes per kind; enough to find a stale entry without making the
// check as long as the run.
constexpr std::size_t kProbes = 200;

// Direction counts: port 0 of b1_smelt into port 3 of b1_store gives "b1_smelt:0->b1_store:3".
std::string PortKey(std::string_view source, std::int64_t sourcePort, std::string_view target,
                    std::int64_t targetPort) {
  return std::string(source) + ":" + std::to_string(sourcePort) + "->" + std::string(target) + ":" +
         std::to_string(targetPort);
}

// A missing or non-integer member gives -1, which then shows up in the port key instead of ending
// the check.
std::int64_t Int(const json::Object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v != nullptr && v->is_int64() ? v->as_int64() : -1;
}

// Points into the object, so it is valid only as long as that object is.
const json::Array* List(const json::Object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v != nullptr && v->is_array() ? &v->as_array() : nullptr;
}

// Every conveyor joins two buildings of its world, and no two share an id
// or a port pair. Returns the conveyors by port key.
template <class Conveyors, class Get>
std::map<std::string, std::string> CheckConveyors(const std::string& where, const std::set<std::string>& buildings,
                                                  const Conveyors& conveyors, Get get,
                                                  std::vector<std::string>& faults) {
  std::map<std::string, std::string> byKey;
  std::set<std::string> ids;
  for (const auto& entry : conveyors) {
    // The getter must return id, source, source port, target, target port, in this order.
    const auto [id, source, sourcePort, target, targetPort] = get(entry);
    if (!ids.insert(id).second) faults.push_back(where + ": conveyor " + id + " listed twice");
    for (const auto& end : {source, target})
      if (!buildings.contains(end)) faults.push_back(where + ": conveyor " + id + " names missing building " + end);
    const std::string key = PortKey(source, sourcePort, target, targetPort);
    // emplace keeps the first holder of a key: if c1, c2 and c3 share ports, c2 and c3 are each
    // reported against c1.
    if (auto [it, fresh] = byKey.emplace(key, id); !fresh)
      faults.push_back(where + ": conveyors " + it->second + " and " + id + " share the ports " + key);
  }
  return byKey;
}

std::string CreateRequest(const MadeConveyor& c) {
  return R"({"sourceBuildingId":")" + c.source + R"(","targetBuildingId":")" + c.target + R"(","sourcePortIndex":)" +
         std::to_string(c.sourcePort) + R"(,"targetPortIndex":)" + std::to_string(c.targetPort) + "}";
}

void CheckRootSync(LoadPlayer& player, const std::vector<MadeConveyor>& made, std::vector<std::string>& faults) {
  // The run may have left the player in a sub-world, and neither the sync nor the probes name a
  // world, so the root must be made current first.
  if (!player.Request(5003, R"({"worldId":")" + std::string(kLoadRootWorld) + R"("})")) {
    faults.push_back("final check: switch to the root world failed");
    return;
  }
  auto sync = player.Request(4001);
  if (!sync) {
    faults.push_back("final check: no full sync");
    return;
  }
  if (Text(*sync, "currentWorldId") != kLoadRootWorld) faults.push_back("final sync: not of the root world");
  const auto* buildings = List(*sync, "buildings");
  const auto* conveyors = List(*sync, "connections");
  if (buildings == nullptr || conveyors == nullptr) {
    faults.push_back("final sync: no buildings or connections list");
    return;
  }
  std::set<std::string> ids;
  for (const auto& b : *buildings)
    if (b.is_object()) ids.insert(Text(b.as_object(), "id"));
  const auto byKey = CheckConveyors(
      "final sync", ids, *conveyors,
      [](const json::Value& v) {
        const auto& o = v.as_object();
        return std::tuple{Text(o, "id"), Text(o, "sourceBuildingId"), Int(o, "sourcePortIndex"),
                          Text(o, "targetBuildingId"), Int(o, "targetPortIndex")};
      },
      faults);
  std::set<std::string> listed;
  for (const auto& [key, id] : byKey) listed.insert(id);

  // The index against the conveyors: a listed pair is taken, a pair whose
  // conveyor is gone is free again.
  std::size_t taken = 0, freed = 0;
  std::set<std::string> probed;
  for (const auto& c : made) {
    const std::string key = PortKey(c.source, c.sourcePort, c.target, c.targetPort);
    // Ports used more than once in the run are looked at once. A probe that succeeds takes the
    // ports itself, so a second probe of the same pair would be refused.
    if (!probed.insert(key).second) continue;
    if (listed.contains(c.id)) {
      // Counts before comparing, so the first 200 are probed and later ones send nothing. Here a
      // success is the fault, as the ports already belong to a listed conveyor.
      if (taken++ < kProbes && player.Request(3001, CreateRequest(c)))
        faults.push_back("final check: ports " + key + " of conveyor " + c.id + " were free for a second one");
    } else if (!byKey.contains(key) && ids.contains(c.source) && ids.contains(c.target)) {
      // Reached only when no other conveyor holds the ports and both buildings still stand, since
      // otherwise a refusal would be right. Here the refusal is the fault.
      if (freed++ < kProbes && !player.Request(3001, CreateRequest(c)))
        faults.push_back("final check: ports " + key + " of deleted conveyor " + c.id + " are still taken");
    }
  }
}

void CheckSave(LoadPlayer& player, const std::filesystem::path& savesDir, std::vector<std::string>& faults) {
  if (!player.Request(6003, R"({"saveId":")" + std::string(kFinalSlot) + R"(","name":"final"})")) {
    faults.push_back("final check: the final save failed");
    return;
  }
  // Reads the slot back with a manager of its own, so what is checked is the file and not the
  // server's memory; savesDir must therefore be the directory the server saves to.
  savegame::Manager manager(savesDir);
  auto save = manager.ReadSave(kFinalSlot);
  if (!save) {
    faults.push_back("final check: " + save.error().text);
    return;
  }
  const auto& p = save->Player;
  std::set<std::string> worlds;
  // All ids are gathered before any link is checked, because a parent or a gate may name a world
  // that comes later in the map.
  for (const auto& [key, w] : p.Worlds) worlds.insert(w.ID);
  if (!worlds.contains(p.RootWorldID)) faults.push_back("final save: no root world " + p.RootWorldID);
  if (!worlds.contains(p.CurrentWorldID)) faults.push_back("final save: no current world " + p.CurrentWorldID);
  for (const auto& [key, w] : p.Worlds) {
    const std::string where = "final save, world " + w.ID;
    // An empty parent id means no parent and is passed over, as is an empty linked world on a
    // building below.
    if (!w.ParentWorldID.empty() && !worlds.contains(w.ParentWorldID))
      faults.push_back(where + ": parent " + w.ParentWorldID + " is gone");
    std::set<std::string> ids;
    for (const auto& [bkey, b] : w.Workflow.Buildings) {
      ids.insert(b.ID);
      if (!b.LinkedWorldID.empty() && !worlds.contains(b.LinkedWorldID))
        faults.push_back(where + ": gate " + b.ID + " leads to missing world " + b.LinkedWorldID);
    }
    CheckConveyors(
        where, ids, w.Workflow.Connections,
        [](const auto& entry) {
          const auto& c = entry.second;
          return std::tuple{c.ID, c.SourceBuildingID, c.SourcePortIndex, c.TargetBuildingID, c.TargetPortIndex};
        },
        faults);
  }
}

}  // namespace

// The two checks do not depend on each other's outcome: when the sync side gives up early, the
// save is still examined.
std::vector<std::string> CheckFinalState(LoadPlayer& player, const std::vector<MadeConveyor>& made,
                                         const std::filesystem::path& savesDir) {
  std::vector<std::string> faults;
  CheckRootSync(player, made, faults);
  CheckSave(player, savesDir, faults);
  return faults;
}

}  // namespace veltra::load
