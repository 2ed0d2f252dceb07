#include "internal/engine/world_layout.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "internal/domain/entity/building_kind.h"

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

LaidConveyor LayConveyor(WorldLayout& out, const entity::Workflow& flow, entity::Connection* c,
                         std::unordered_map<std::string_view, std::uint32_t>* seen) {
  LaidConveyor laid{c, flow.FindBuilding(c->SourceBuildingID), flow.FindBuilding(c->TargetBuildingID)};
  if (laid.target) laid.targetDef = out.cfg->FindBuilding(laid.target->BuildingDefID);
  laid.resource = Intern(out.resources, seen, c->ResourceID);
  return laid;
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

  out.all.reserve(flow.Buildings.size());
  for (const auto& [id, ptr] : flow.Buildings) out.all.push_back({ptr.get(), data.FindBuilding(ptr->BuildingDefID)});
  std::sort(out.all.begin(), out.all.end(), [](const LaidBuilding& x, const LaidBuilding& y) { return ByAddress(x, y); });
  for (const LaidBuilding& laid : out.all) File(out, laid);

  out.resources.clear();
  // Views of the connections' own texts, which outlive the lay-out.
  std::unordered_map<std::string_view, std::uint32_t> seen;
  out.conveyors.reserve(flow.Connections.size());
  for (const auto& [id, ptr] : flow.Connections) out.conveyors.push_back(LayConveyor(out, flow, ptr.get(), &seen));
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
      added.conveyors.push_back(LayConveyor(out, flow, conn, nullptr));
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
