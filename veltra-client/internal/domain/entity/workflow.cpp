#include "internal/domain/entity/workflow.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "internal/domain/entity/in_chunks.h"

namespace veltra::entity {

namespace {

// One counter for every workflow, so no two states of any two workflows
// share a revision.
std::atomic<std::uint64_t> revisions{0};

// Enough for a player's edits between two ticks; a bulk change (a load, a
// research step removing many conveyors) overflows it, and whoever follows
// the journal then starts from the maps.
constexpr std::size_t kJournalLimit = 4096;

// How many objects ahead a bulk restore prefetches the table slot it will
// fill: enough to keep several misses in flight.
constexpr std::size_t kRestoreAhead = 8;

}  // namespace

std::unique_ptr<Workflow> NewWorkflow() { return std::make_unique<Workflow>(); }

Workflow::Workflow() { Touch(); }

void Workflow::Touch() noexcept {
  revision_ = revisions.fetch_add(1, std::memory_order_relaxed) + 1;
  RestartJournal();
}

void Workflow::Touch(const void* item, WorkflowChange::What what, bool present) {
  revision_ = revisions.fetch_add(1, std::memory_order_relaxed) + 1;
  if (journal_.size() == kJournalLimit) {
    RestartJournal();
  } else {
    journal_.push_back({item, revision_, what, present});
  }
}

void Workflow::RestartJournal() noexcept {
  journal_.clear();
  journalStart_ = revision_;
}

std::optional<std::span<const WorkflowChange>> Workflow::ChangesSince(std::uint64_t revision) const {
  if (revision < journalStart_ || revision > revision_) return std::nullopt;
  auto after = std::upper_bound(journal_.begin(), journal_.end(), revision,
                                [](std::uint64_t r, const WorkflowChange& c) { return r < c.revision; });
  // Revisions are drawn from a counter all workflows share: one this
  // workflow never had falls between two of its own.
  const std::uint64_t known = after == journal_.begin() ? journalStart_ : std::prev(after)->revision;
  if (known != revision) return std::nullopt;
  return std::span<const WorkflowChange>(after, journal_.end());
}

Building* Workflow::FindBuilding(std::string_view id) const {
  auto it = Buildings.find(id);
  return it == Buildings.end() ? nullptr : it->second.get();
}

Connection* Workflow::IndexedConnection(const PortPair& ports) const {
  const std::size_t pos = ConnectionIndex.Find(ports);
  return pos == ConnectionIndex.npos ? nullptr : ConnectionIndex.At(pos);
}

bool Workflow::ClaimPorts(Connection& c) {
  auto [pos, added] = ConnectionIndex.Insert(&c);
  return added || ConnectionIndex.At(pos) == &c;
}

void Workflow::AddBuilding(std::shared_ptr<Building> b) {
  if (!b) return;
  const Building* added = b.get();
  const bool isNew = Buildings.insert_or_assign(std::move(b)).second;
  if (isNew) {
    Touch(added, WorkflowChange::What::kBuilding, true);
  } else {
    Touch();
  }
}

void Workflow::RemoveBuilding(std::string_view id) {
  if (auto it = Buildings.find(id); it != Buildings.end()) {
    const Building* gone = it->second.get();
    Buildings.erase(it);
    Touch(gone, WorkflowChange::What::kBuilding, false);
  }
  // Collect first: RemoveConnection changes the map being walked.
  std::vector<std::string> doomed;
  for (const auto& [cid, c] : Connections) {
    if (c->SourceBuildingID == id || c->TargetBuildingID == id) doomed.push_back(cid);
  }
  for (const auto& cid : doomed) RemoveConnection(cid);
}

Result<void> Workflow::AddConnection(std::shared_ptr<Connection> c) {
  if (!c) return Fail("connection is missing");
  if (IndexedConnection(PortsOf(*c))) return Fail("connection already exists between these ports");
  if (!Buildings.contains(c->SourceBuildingID)) return Fail("source building " + c->SourceBuildingID + " not found");
  if (!Buildings.contains(c->TargetBuildingID)) return Fail("target building " + c->TargetBuildingID + " not found");
  Insert(std::move(c));
  return {};
}

void Workflow::RestoreConnection(std::shared_ptr<Connection> c) {
  if (!c) return;
  Insert(std::move(c));
}

void Workflow::RemoveConnection(std::string_view id) {
  auto it = Connections.find(id);
  if (it == Connections.end()) return;
  Unindex(*it->second);
  const Connection* gone = it->second.get();
  Connections.erase(it);
  Touch(gone, WorkflowChange::What::kConnection, false);
}

void Workflow::RestoreBuildings(std::span<std::shared_ptr<Building>> buildings,
                                const std::function<void(Building&)>& each) {
  Buildings.reserve(buildings.size());
  for (std::size_t i = 0; i < buildings.size(); ++i) {
    if (i + kRestoreAhead < buildings.size() && buildings[i + kRestoreAhead]) {
      Buildings.prefetch(buildings[i + kRestoreAhead]->ID);
    }
    auto& b = buildings[i];
    if (!b) continue;
    if (each) each(*b);
    Buildings.insert_or_assign(std::move(b));
  }
}

bool Workflow::RestoreConnections(std::span<const std::shared_ptr<Connection>> conns) {
  Connections.reserve(conns.size());
  bool unique = true;
  for (std::size_t i = 0; i < conns.size(); ++i) {
    if (i + kRestoreAhead < conns.size() && conns[i + kRestoreAhead]) {
      Connections.prefetch(conns[i + kRestoreAhead]->ID);
    }
    if (conns[i]) unique = Connections.insert_or_assign(conns[i]).second && unique;
  }
  return unique;
}

void Workflow::RestoreIndex(std::span<const std::shared_ptr<Connection>> conns) {
  ConnectionIndex.Reserve(conns.size());
  for (std::size_t i = 0; i < conns.size(); ++i) {
    if (i + kRestoreAhead < conns.size() && conns[i + kRestoreAhead]) {
      ConnectionIndex.Prefetch(PortsOf(*conns[i + kRestoreAhead]));
    }
    // The newest conveyor on a port pair takes over its entry.
    if (conns[i]) ConnectionIndex.InsertOrAssign(conns[i].get());
  }
}

void Workflow::RestoreConnectionsInOrder(std::span<const std::shared_ptr<Connection>> conns) {
  Connections.clear();
  ConnectionIndex.Clear();
  for (const auto& c : conns) RestoreConnection(c);
}

void Workflow::SetConnectionResource(Connection& c, std::string resourceID) {
  c.ResourceID = std::move(resourceID);
  Touch(&c, WorkflowChange::What::kConnection, true);
}

void Workflow::Insert(std::shared_ptr<Connection> c) {
  // A connection replaced under the same id gives up its own index entry, so
  // no entry is left naming an id whose connection has other ports.
  if (auto old = Connections.find(c->ID); old != Connections.end()) {
    Unindex(*old->second);
    if (old->second != c) Touch(old->second.get(), WorkflowChange::What::kConnection, false);
  }
  // The newest conveyor on a port pair takes over its entry.
  ConnectionIndex.InsertOrAssign(c.get());
  const Connection* added = c.get();
  Connections.insert_or_assign(std::move(c));
  Touch(added, WorkflowChange::What::kConnection, true);
}

// Only an entry that names this very connection goes: another connection
// with the same port pair keeps its own.
void Workflow::Unindex(const Connection& c) {
  const std::size_t pos = ConnectionIndex.Find(PortsOf(c));
  if (pos != ConnectionIndex.npos && ConnectionIndex.At(pos) == &c) ConnectionIndex.EraseAt(pos);
}

std::unique_ptr<Workflow> Workflow::Clone() const {
  Copy copy = PrepareCopy();
  {
    SteadyReadLock lock(Mu);
    CopyHeld(copy);
  }
  return std::move(copy).Build();
}

std::unique_ptr<Workflow> Workflow::CloneHeld() const {
  Copy copy;
  CopyHeld(copy);
  return std::move(copy).Build();
}

namespace {

// Objects a copying thread copies under one hold of the read lock before
// the save's locks are taken: a fraction of a millisecond.
constexpr std::size_t kPrepareSlice = 512;
// Threads of that first copy. It runs while the tick, the pushes and the
// requests go on and takes no lock they wait for long, so it need not be
// fast: it leaves them the cores, and gives its own up after each slice.
constexpr std::size_t kPrepareThreads = 2;

// Makes default objects where `objects` has none, from `from` on, on several
// threads when there are many: the memory is touched here, not under the
// lock.
template <class T>
void MakeObjects(std::vector<std::shared_ptr<T>>& objects, std::size_t from) {
  InChunks(objects.size() - from, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = from + begin; i < from + end; ++i) {
      if (!objects[i]) objects[i] = std::make_shared<T>();
    }
  });
}

}  // namespace

Workflow::Copy Workflow::PrepareCopy() const {
  Copy copy;
  {
    std::shared_lock lock(Mu);
    copy.revision_ = revision_;
    copy.fromBuildings_.reserve(Buildings.size());
    for (const auto& [id, b] : Buildings) copy.fromBuildings_.push_back(b.get());
    copy.fromConnections_.reserve(Connections.size());
    for (const auto& [id, c] : Connections) copy.fromConnections_.push_back(c.get());
  }
  copy.buildings_.resize(copy.fromBuildings_.size());
  copy.connections_.resize(copy.fromConnections_.size());

  // Each slice under the read lock of its own, taken only between passes
  // and changes: they go on meanwhile, each held up by one slice at most. Once a
  // building or conveyor came or went the list may name freed objects, so
  // the copying stops and the rest is left to CopyHeld.
  std::atomic<bool> stale = false;
  auto copyListed = [&](const auto& from, const auto& copyOne) {
    InChunks(
        from.size(),
        [&](std::size_t begin, std::size_t end) {
          for (std::size_t at = begin; at < end && !stale.load(std::memory_order_relaxed); at += kPrepareSlice) {
            {
              Mu.LockSharedAfterWriter();
              std::shared_lock lock(Mu, std::adopt_lock);
              if (revision_ != copy.revision_) {
                stale = true;
                return;
              }
              for (std::size_t i = at; i < std::min(end, at + kPrepareSlice); ++i) copyOne(i);
            }
            // The core goes to whoever waits for it, the tick first of all.
            std::this_thread::yield();
          }
        },
        kPrepareThreads);
  };
  copyListed(copy.fromBuildings_,
             [&](std::size_t i) { copy.buildings_[i] = std::make_shared<Building>(*copy.fromBuildings_[i]); });
  copy.indexed_.assign(copy.fromConnections_.size(), 0);
  copyListed(copy.fromConnections_, [&](std::size_t i) {
    const Connection& c = *copy.fromConnections_[i];
    copy.connections_[i] = std::make_shared<Connection>(c);
    copy.indexed_[i] = IndexedConnection(PortsOf(c)) == &c;
  });
  if (stale) {
    MakeObjects(copy.buildings_, 0);
    MakeObjects(copy.connections_, 0);
  }
  return copy;
}

void Workflow::CopyHeld(Copy& into) const {
  // Conveyors change only through the operations that make a new
  // revision, so at the revision PrepareCopy listed them its copies and
  // index entries still hold; buildings the tick changes in place.
  const bool listed = into.revision_ == revision_ && into.fromBuildings_.size() == Buildings.size() &&
                      into.fromConnections_.size() == Connections.size();
  if (!listed) {
    // Listed anew; the room made already is reused as far as it goes.
    into.revision_ = revision_;
    into.fromBuildings_.clear();
    into.fromBuildings_.reserve(Buildings.size());
    for (const auto& [id, b] : Buildings) into.fromBuildings_.push_back(b.get());
    into.fromConnections_.clear();
    into.fromConnections_.reserve(Connections.size());
    for (const auto& [id, c] : Connections) into.fromConnections_.push_back(c.get());
    const std::size_t madeBuildings = std::min(into.buildings_.size(), into.fromBuildings_.size());
    into.buildings_.resize(into.fromBuildings_.size());
    MakeObjects(into.buildings_, madeBuildings);
    const std::size_t madeConnections = std::min(into.connections_.size(), into.fromConnections_.size());
    into.connections_.resize(into.fromConnections_.size());
    MakeObjects(into.connections_, madeConnections);
  }
  InChunks(into.fromBuildings_.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) *into.buildings_[i] = *into.fromBuildings_[i];
  });
  if (listed) return;
  const auto& connections = into.fromConnections_;
  into.indexed_.assign(connections.size(), 0);
  InChunks(connections.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const Connection& c = *connections[i];
      *into.connections_[i] = c;
      // The copy holds the same entries: a conveyor that lost its pair to
      // another stays without one.
      into.indexed_[i] = IndexedConnection(PortsOf(c)) == &c;
    }
  });
}

std::unique_ptr<Workflow> Workflow::Copy::Build() && {
  auto flow = NewWorkflow();
  flow->Buildings.reserve(buildings_.size());
  for (auto& b : buildings_) flow->Buildings.emplace(std::move(b));
  flow->Connections.reserve(connections_.size());
  flow->ConnectionIndex.Reserve(static_cast<std::size_t>(std::count(indexed_.begin(), indexed_.end(), 1)));
  for (std::size_t i = 0; i < connections_.size(); ++i) {
    if (indexed_[i]) flow->ConnectionIndex.Insert(connections_[i].get());
    flow->Connections.emplace(std::move(connections_[i]));
  }
  flow->Touch();
  return flow;
}

}  // namespace veltra::entity
