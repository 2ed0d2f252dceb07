#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "internal/domain/entity/building.h"
#include "internal/domain/entity/connection.h"
#include "internal/domain/entity/id_map.h"
#include "internal/domain/entity/pointer_set.h"
#include "internal/domain/entity/workflow_mutex.h"

namespace veltra::entity {

// One building or conveyor that was added, removed or changed, as the
// workflow's journal keeps it. `item` only identifies: after a removal it may
// point at freed memory or at something made later at the same address.
struct WorkflowChange {
  enum class What : std::uint8_t { kBuilding, kConnection };
  const void* item = nullptr;
  // The workflow's revision right after the change.
  std::uint64_t revision = 0;
  What what = What::kBuilding;
  // True: `item` is in its map now, maybe with a new resource; false: it
  // left its map.
  bool present = false;
};

// The buildings and conveyors of one world, with the index that allows one
// conveyor per port pair.
//
// Mu guards the two maps, the index and every field of every building and
// connection in them. Callers take it themselves: hold it for writing around
// every operation here but Clone (which takes it for reading itself), and at
// least for reading around any read. Lock order: a workflow's Mu before any
// world or player lock. A reader may see the world part way through a tick's
// pass (workflow_mutex.h).
class Workflow {
 public:
  mutable WorkflowMutex Mu;
  IdMap<Building> Buildings;
  IdMap<Connection> Connections;

  Workflow();
  Workflow(const Workflow&) = delete;
  Workflow& operator=(const Workflow&) = delete;

  // Changes whenever a building or connection is added, replaced or
  // removed through the operations below (the maps are changed through them
  // alone), and is never the same for two workflows: what the tick derives
  // from the maps stays valid while it holds. Caller holds Mu.
  std::uint64_t Revision() const noexcept { return revision_; }

  // Every change made since `revision`, oldest first, when the journal
  // still holds all of them; nothing when `revision` is older than the
  // journal or was never this workflow's. The journal is short: it starts
  // over when it is full and whenever a building is replaced under its id
  // (the conveyors naming that id then lead to another building). Caller
  // holds Mu.
  std::optional<std::span<const WorkflowChange>> ChangesSince(std::uint64_t revision) const;

  // The building under that id, or nullptr. Never allocates. Caller holds Mu.
  Building* FindBuilding(std::string_view id) const;

  // The conveyor that holds this port pair in the index, or nullptr. Caller
  // holds Mu.
  Connection* IndexedConnection(const PortPair& ports) const;
  // How many port pairs the index holds: one per conveyor, but conveyors
  // restored onto a pair another one took hold none. Caller holds Mu.
  std::size_t IndexedPairs() const noexcept { return ConnectionIndex.size(); }
  // Gives a conveyor of this workflow its port pair's index entry when the
  // pair has none; answers whether the conveyor holds the entry afterwards.
  // Caller holds Mu for writing.
  bool ClaimPorts(Connection& c);
  // Room in the index for that many port pairs, for a caller about to add
  // as many conveyors. Caller holds Mu for writing.
  void ReserveIndex(std::size_t pairs) { ConnectionIndex.Reserve(pairs); }

  // Stores the building under its ID, replacing one with the same id; a null
  // building is ignored. Caller holds Mu for writing.
  void AddBuilding(std::shared_ptr<Building> b);
  // Deletes the building (if any), then every connection whose source or
  // target is that id, also when no building had it. Caller holds Mu for
  // writing.
  void RemoveBuilding(std::string_view id);
  // Fails, changing nothing, with "connection already exists between these
  // ports", "source building <id> not found" or "target building <id> not
  // found", tested in that order. Caller holds Mu for writing.
  Result<void> AddConnection(std::shared_ptr<Connection> c);
  // Stores a connection as a save holds it, without the checks of
  // AddConnection; a later one with the same port pair takes over the index
  // entry. Caller holds Mu for writing.
  void RestoreConnection(std::shared_ptr<Connection> c);
  // Deletes the connection and its index entry; nothing when absent. Caller
  // holds Mu for writing.
  void RemoveConnection(std::string_view id);

  // A save's buildings and conveyors restored in bulk into an empty
  // workflow that no other task can reach yet (so no lock is taken). Each
  // of the first three fills one map only, so they may run side by side on
  // three threads; then EndRestore. Together they leave the workflow as
  // AddBuilding of each building and RestoreConnection of each conveyor, in
  // list order, would, as long as no two conveyors share an id:
  // RestoreConnections answers false when two do, and then
  // RestoreConnectionsInOrder must replace what the other two did.
  // `each` sees every building as it is moved in.
  void RestoreBuildings(std::span<std::shared_ptr<Building>> buildings, const std::function<void(Building&)>& each);
  bool RestoreConnections(std::span<const std::shared_ptr<Connection>> conns);
  void RestoreIndex(std::span<const std::shared_ptr<Connection>> conns);
  void RestoreConnectionsInOrder(std::span<const std::shared_ptr<Connection>> conns);
  void EndRestore() noexcept { Touch(); }
  // Sets the resource a connection of this workflow carries. Caller holds
  // Mu for writing.
  void SetConnectionResource(Connection& c, std::string resourceID);

  // Deep copy with its own, unlocked Mu. Takes Mu's steady read lock, so
  // the copy is never of a world part way through a tick's pass.
  std::unique_ptr<Workflow> Clone() const;
  // The same copy in steps, so that a caller holding Mu (for reading,
  // steadily, or for writing) holds it only briefly: PrepareCopy copies
  // every object as it is now, in short slices under Mu for reading, so
  // that the tick and the changes come in between (the caller holds Mu not
  // at all); CopyHeld brings those copies up to date, copying each building
  // again into the room its first copy made, which allocates next to
  // nothing, on several threads for a large workflow (the conveyors' first
  // copies stand, as conveyors change only with a new revision); Build then
  // files the copies into a new workflow and needs no lock. When the
  // revision moved on since PrepareCopy listed the objects, CopyHeld copies
  // every object it finds into whatever room there is, as a copy of its
  // own would.
  class Copy;
  Copy PrepareCopy() const;
  void CopyHeld(Copy& into) const;

  // The same copy for a caller that already holds Mu.
  std::unique_ptr<Workflow> CloneHeld() const;

 private:
  struct ByPorts {
    PortPair operator()(const Connection& c) const noexcept { return PortsOf(c); }
    std::size_t Hash(const PortPair& p) const noexcept { return HashPorts(p); }
  };

  void Insert(std::shared_ptr<Connection> c);
  void Unindex(const Connection& c);
  // A new revision, with the change that made it.
  void Touch(const void* item, WorkflowChange::What what, bool present);
  void Touch() noexcept;
  void RestartJournal() noexcept;

  // The conveyor holding each port pair: at most one per pair, and each
  // conveyor at most once, under its own port fields.
  PointerSet<Connection*, ByPorts> ConnectionIndex;
  std::uint64_t revision_ = 0;
  // Changes after journalStart_, in revision order.
  std::vector<WorkflowChange> journal_;
  std::uint64_t journalStart_ = 0;
};

class Workflow::Copy {
 public:
  std::unique_ptr<Workflow> Build() &&;

 private:
  friend class Workflow;
  // The objects PrepareCopy listed, at revision_; valid while the workflow
  // is at that revision.
  std::vector<const Building*> fromBuildings_;
  std::vector<const Connection*> fromConnections_;
  std::uint64_t revision_ = 0;
  // Made before the copy, filled by it.
  std::vector<std::shared_ptr<Building>> buildings_;
  std::vector<std::shared_ptr<Connection>> connections_;
  // Per connection: whether it holds its port pair's index entry (bytes,
  // not bits: the copying threads write neighbouring entries).
  std::vector<unsigned char> indexed_;
};

std::unique_ptr<Workflow> NewWorkflow();

}  // namespace veltra::entity
