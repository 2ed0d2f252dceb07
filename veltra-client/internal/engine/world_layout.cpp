#include "internal/engine/world_layout.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "internal/domain/entity/building_kind.h"
#include "internal/domain/entity/in_chunks.h"

namespace veltra::engine {
namespace {

using entity::WorkflowChange;

// Every list is kept in address order: a pass over a large world then
// walks memory forwards instead of jumping about the heap, and the order of
// the hash tables carries no meaning.
bool ByAddress(const LaidBuilding& x, const LaidBuilding& y) { return std::less<>{}(x.b, y.b); }
bool ByAddress(const entity::Building* x, const entity::Building* y) { return std::less<>{}(x, y); }
bool BySource(const LaidConveyor& x, const LaidConveyor& y) {
  return std::less<>{}(x.source, y.source) || (x.source == y.source && std::less<>{}(x.conn, y.conn));
}

const void* Key(const LaidBuilding& l) { return l.b; }
const void* Key(const entity::Building* b) { return b; }
const void* Key(const LaidConveyor& c) { return c.conn; }

// The resource's position in the world's list of distinct ids. `seen`, when
// given, finds the ids already listed; without it the list is searched,
// which is quick for the handful of ids a world's conveyors carry.
std::uint32_t Intern(std::vector<std::string>& resources,
                     std::unordered_map<std::string_view, std::uint32_t>* seen, const std::string& id) {
  if (seen) {
    auto [it, added] = seen->try_emplace(id, static_cast<std::uint32_t>(resources.size()));
    if (added) resources.push_back(id);
    return it->second;
  }
  auto it = std::find(resources.begin(), resources.end(), id);
  if (it == resources.end()) it = resources.insert(it, id);
  return static_cast<std::uint32_t>(it - resources.begin());
}

// The conveyor's ends and its target's definition; reads the workflow and
// the game data only, so many conveyors are found at once on several
// threads.
void FindEnds(LaidConveyor& laid, const config::GameConfig& data, const entity::Workflow& flow) {
  laid.source = flow.FindBuilding(laid.conn->SourceBuildingID);
  laid.target = flow.FindBuilding(laid.conn->TargetBuildingID);
  laid.targetDef = laid.target ? data.FindBuilding(laid.target->BuildingDefID) : nullptr;
}

LaidConveyor LayConveyor(WorldLayout& out, const entity::Workflow& flow, entity::Connection* c) {
  LaidConveyor laid{c};
  FindEnds(laid, *out.cfg, flow);
  laid.resource = Intern(out.resources, nullptr, c->ResourceID);
  return laid;
}

// Every conveyor of the workflow laid into `out.conveyors` (in the map's
// walk order, not yet sorted), its ends found on several threads. The
// resources are listed in the order a walk of the map meets them: each
// chunk lists those it meets in its own order, and the chunks' lists are
// joined in the chunks' order.
void LayConveyors(WorldLayout& out, const entity::Workflow& flow) {
  out.conveyors.resize(flow.Connections.size());
  std::size_t at = 0;
  for (const auto& [id, ptr] : flow.Connections) out.conveyors[at++] = LaidConveyor{ptr.get()};
  std::mutex mu;
  // By the chunk's first position: the chunk's resources, first met first.
  std::map<std::size_t, std::vector<const std::string*>> met;
  entity::InChunks(out.conveyors.size(), [&](std::size_t begin, std::size_t end) {
    std::vector<const std::string*> ids;
    std::unordered_map<std::string_view, std::uint32_t> seen;
    for (std::size_t i = begin; i < end; ++i) {
      LaidConveyor& laid = out.conveyors[i];
      FindEnds(laid, *out.cfg, flow);
      const std::string& id = laid.conn->ResourceID;
      auto [it, added] = seen.try_emplace(id, static_cast<std::uint32_t>(ids.size()));
      if (added) ids.push_back(&id);
      laid.resource = it->second;
    }
    std::lock_guard lock(mu);
    met.emplace(begin, std::move(ids));
  });
  out.resources.clear();
  std::unordered_map<std::string_view, std::uint32_t> seen;
  std::map<std::size_t, std::vector<std::uint32_t>> toWorld;
  for (const auto& [begin, ids] : met) {
    std::vector<std::uint32_t>& to = toWorld[begin];
    for (const std::string* id : ids) to.push_back(Intern(out.resources, &seen, *id));
  }
  // The same chunks again: each position's chunk starts where it did.
  entity::InChunks(out.conveyors.size(), [&](std::size_t begin, std::size_t end) {
    const std::vector<std::uint32_t>& to = toWorld.at(begin);
    for (std::size_t i = begin; i < end; ++i) out.conveyors[i].resource = to[out.conveyors[i].resource];
  });
}

// The kind list a building goes to besides `all`, if any.
void File(WorldLayout& out, const LaidBuilding& laid) {
  const std::string_view kind = laid.b->Type;
  if (kind == entity::kKindProducer) {
    out.producers.push_back(laid);
  } else if (kind == entity::kKindWarehouse) {
    out.warehouses.push_back({laid});
  } else if (kind == entity::kKindStorageAccess) {
    out.storageAccess.push_back(laid);
  } else if (kind == entity::kKindResearch) {
    out.research.push_back(laid);
  } else if (kind == entity::kKindTrash) {
    out.trash.push_back(laid);
  } else if (kind == entity::kKindWorldGate) {
    out.gates.push_back(laid.b);
  }
}

// Each warehouse's feeds: the conveyors leaving it, which the order of the
// conveyors puts side by side. Both lists are in address order, so one pass
// over each pairs them.
void PairFeeds(WorldLayout& out) {
  std::uint32_t pos = 0;
  const auto n = static_cast<std::uint32_t>(out.conveyors.size());
  for (LaidWarehouse& w : out.warehouses) {
    while (pos < n && std::less<>{}(out.conveyors[pos].source, w.b)) ++pos;
    w.feedBegin = pos;
    while (pos < n && out.conveyors[pos].source == w.b) ++pos;
    w.feedEnd = pos;
  }
}

std::size_t CountUnresolved(const std::vector<LaidConveyor>& conveyors) {
  return static_cast<std::size_t>(
      std::count_if(conveyors.begin(), conveyors.end(), [](const LaidConveyor& c) { return !c.source || !c.target; }));
}

// Takes the entries whose item is in `drop` (sorted) out of `list` and
// merges `add` (sorted by `less`) in, keeping `list` sorted. True when the
// list changed. With `sortedByKey`, the list's order is its items' address
// order, and dropped entries are found without a pass over it.
template <class T, class Less>
bool Splice(std::vector<T>& list, const std::vector<const void*>& drop, std::vector<T>&& add, Less less,
            bool sortedByKey) {
  const auto dropped = [&](const T& e) { return std::binary_search(drop.begin(), drop.end(), Key(e), std::less<>{}); };
  bool changed = false;
  if (!drop.empty()) {
    // A building list finds its few dropped entries by halving; only when
    // one is there does the pass below run.
    const bool any = !sortedByKey || std::any_of(drop.begin(), drop.end(), [&](const void* item) {
      auto it = std::lower_bound(list.begin(), list.end(), item,
                                 [](const T& e, const void* key) { return std::less<>{}(Key(e), key); });
      return it != list.end() && Key(*it) == item;
    });
    if (any) changed = std::erase_if(list, dropped) > 0;
  }
  if (add.empty()) return changed;
  const auto middle = static_cast<std::ptrdiff_t>(list.size());
  list.insert(list.end(), add.begin(), add.end());
  std::inplace_merge(list.begin(), list.begin() + middle, list.end(), less);
  return true;
}

}  // namespace

void Lay(WorldLayout& out, std::shared_ptr<const config::GameConfig> cfg, const entity::Workflow& flow) {
  out.revision = flow.Revision();
  out.cfg = std::move(cfg);
  const config::GameConfig& data = *out.cfg;
  out.all.clear();
  out.conveyors.clear();
  out.warehouses.clear();
  for (auto* kind : {&out.storageAccess, &out.research, &out.producers, &out.trash}) kind->clear();
  out.gates.clear();

  // A large world is laid out on several threads: the look-ups of
  // definitions and ends miss the cache for nearly every object.
  out.all.resize(flow.Buildings.size());
  std::size_t at = 0;
  for (const auto& [id, ptr] : flow.Buildings) out.all[at++] = LaidBuilding{ptr.get()};
  entity::InChunks(out.all.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) out.all[i].def = data.FindBuilding(out.all[i].b->BuildingDefID);
  });
  std::sort(out.all.begin(), out.all.end(), [](const LaidBuilding& x, const LaidBuilding& y) { return ByAddress(x, y); });
  for (const LaidBuilding& laid : out.all) File(out, laid);
  LayConveyors(out, flow);
  std::sort(out.conveyors.begin(), out.conveyors.end(), BySource);
  out.unresolved = CountUnresolved(out.conveyors);
  PairFeeds(out);
}

bool Patch(WorldLayout& out, const entity::Workflow& flow, std::span<const WorkflowChange> changes) {
  // What each item ended as: only the last change to it counts. An item
  // that ended present is in its map now and safe to read; one that ended
  // gone is only compared by address.
  std::vector<WorkflowChange> last(changes.begin(), changes.end());
  std::stable_sort(last.begin(), last.end(), [](const WorkflowChange& x, const WorkflowChange& y) {
    return x.what < y.what || (x.what == y.what && std::less<>{}(x.item, y.item));
  });
  std::vector<const void*> buildings, conveyors;
  WorldLayout added;  // the present items, laid as Lay would
  for (std::size_t i = 0; i < last.size(); ++i) {
    const WorkflowChange& c = last[i];
    if (i + 1 < last.size() && last[i + 1].what == c.what && last[i + 1].item == c.item) continue;
    // Written once, read through these pointers: the objects are the
    // workflow's own, which the layout may change.
    if (c.what == WorkflowChange::What::kBuilding) {
      buildings.push_back(c.item);
      if (!c.present) continue;
      // A conveyor laid without an end may have been waiting for this one.
      if (out.unresolved > 0) return false;
      auto* b = const_cast<entity::Building*>(static_cast<const entity::Building*>(c.item));
      const LaidBuilding laid{b, out.cfg->FindBuilding(b->BuildingDefID)};
      added.all.push_back(laid);
      File(added, laid);
    } else {
      conveyors.push_back(c.item);
      if (!c.present) continue;
      auto* conn = const_cast<entity::Connection*>(static_cast<const entity::Connection*>(c.item));
      added.conveyors.push_back(LayConveyor(out, flow, conn));
    }
  }
  // Sorted by what, then address: each run is in address order already.
  std::sort(added.conveyors.begin(), added.conveyors.end(), BySource);

  const auto byAddress = [](const auto& x, const auto& y) { return ByAddress(x, y); };
  Splice(out.all, buildings, std::move(added.all), byAddress, true);
  Splice(out.storageAccess, buildings, std::move(added.storageAccess), byAddress, true);
  Splice(out.research, buildings, std::move(added.research), byAddress, true);
  Splice(out.producers, buildings, std::move(added.producers), byAddress, true);
  Splice(out.trash, buildings, std::move(added.trash), byAddress, true);
  Splice(out.gates, buildings, std::move(added.gates), byAddress, true);
  bool feedsMoved = Splice(out.warehouses, buildings, std::move(added.warehouses), byAddress, true);
  if (Splice(out.conveyors, conveyors, std::move(added.conveyors), BySource, false)) {
    out.unresolved = CountUnresolved(out.conveyors);
    feedsMoved = true;
  }
  if (feedsMoved) PairFeeds(out);
  out.revision = flow.Revision();
  return true;
}

const WorldLayout& WorldLayouts::For(const std::shared_ptr<const config::GameConfig>& cfg,
                                     const entity::Workflow& flow) {
  Entry& e = entries_[&flow];
  e.used = true;
  WorldLayout& layout = e.layout;
  if (layout.Fits(cfg.get(), flow)) return layout;
  if (layout.cfg == cfg) {
    if (auto changes = flow.ChangesSince(layout.revision); changes && Patch(layout, flow, *changes)) return layout;
  }
  Lay(layout, cfg, flow);
  return layout;
}

void WorldLayouts::Sweep() {
  std::erase_if(entries_, [](const auto& entry) { return !entry.second.used; });
  for (auto& [flow, e] : entries_) e.used = false;
}

}  // namespace veltra::engine
