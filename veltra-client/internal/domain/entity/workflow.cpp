#include "internal/domain/entity/workflow.h"

#include <atomic>
#include <utility>
#include <vector>

namespace veltra::entity {

namespace {

// One counter for every workflow, so no two states of any two workflows
// share a revision.
std::atomic<std::uint64_t> revisions{0};

}  // namespace

std::unique_ptr<Workflow> NewWorkflow() { return std::make_unique<Workflow>(); }

Workflow::Workflow() { Touch(); }

void Workflow::Touch() noexcept { revision_ = revisions.fetch_add(1, std::memory_order_relaxed) + 1; }

Building* Workflow::FindBuilding(std::string_view id) const {
  auto it = Buildings.find(id);
  return it == Buildings.end() ? nullptr : it->second.get();
}

void Workflow::AddBuilding(std::shared_ptr<Building> b) {
  if (!b) return;
  std::string id = b->ID;
  Buildings.insert_or_assign(std::move(id), std::move(b));
  Touch();
}

void Workflow::RemoveBuilding(std::string_view id) {
  if (auto it = Buildings.find(id); it != Buildings.end()) {
    Buildings.erase(it);
    Touch();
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
  std::string key = ConnectionKey(*c);
  if (ConnectionIndex.contains(key)) return Fail("connection already exists between these ports");
  if (!Buildings.contains(c->SourceBuildingID)) return Fail("source building " + c->SourceBuildingID + " not found");
  if (!Buildings.contains(c->TargetBuildingID)) return Fail("target building " + c->TargetBuildingID + " not found");
  Insert(std::move(c), std::move(key));
  return {};
}

void Workflow::RestoreConnection(std::shared_ptr<Connection> c) {
  if (!c) return;
  std::string key = ConnectionKey(*c);
  Insert(std::move(c), std::move(key));
}

void Workflow::RemoveConnection(std::string_view id) {
  auto it = Connections.find(id);
  if (it == Connections.end()) return;
  Unindex(*it->second);
  Connections.erase(it);
  Touch();
}

void Workflow::Insert(std::shared_ptr<Connection> c, std::string key) {
  // A connection replaced under the same id gives up its own index entry, so
  // no entry is left naming an id whose connection has other ports.
  if (auto old = Connections.find(c->ID); old != Connections.end()) Unindex(*old->second);
  ConnectionIndex.insert_or_assign(std::move(key), c->ID);
  std::string id = c->ID;
  Connections.insert_or_assign(std::move(id), std::move(c));
  Touch();
}

// Only an entry that names this very connection goes: another connection
// with the same port pair keeps its own.
void Workflow::Unindex(const Connection& c) {
  auto it = ConnectionIndex.find(ConnectionKey(c));
  if (it != ConnectionIndex.end() && it->second == c.ID) ConnectionIndex.erase(it);
}

std::unique_ptr<Workflow> Workflow::Clone() const {
  std::shared_lock lock(Mu);
  return CloneHeld();
}

std::unique_ptr<Workflow> Workflow::CloneHeld() const {
  auto copy = NewWorkflow();
  copy->Buildings.reserve(Buildings.size());
  for (const auto& [id, b] : Buildings) copy->Buildings.emplace(id, b->Clone());
  copy->Connections.reserve(Connections.size());
  for (const auto& [id, c] : Connections) copy->Connections.emplace(id, std::make_shared<Connection>(*c));
  copy->ConnectionIndex = ConnectionIndex;
  copy->Touch();
  return copy;
}

}  // namespace veltra::entity
