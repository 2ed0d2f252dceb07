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

// The resource's position in the world's list of distinct ids; `seen`
// finds the ids already listed.
std::uint32_t Intern(std::vector<std::string>& resources,
                     std::unordered_map<std::string_view, std::uint32_t>& seen, const std::string& id) {
  auto [it, added] = seen.try_emplace(id, static_cast<std::uint32_t>(resources.size()));
  if (added) resources.push_back(id);
  return it->second;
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

  // Every list is kept in address order: a pass over a large world then
  // walks memory forwards instead of jumping about the heap, and the order
  // of the hash tables carries no meaning.
  out.all.reserve(flow.Buildings.size());
  for (const auto& [id, ptr] : flow.Buildings) out.all.push_back({ptr.get(), data.FindBuilding(ptr->BuildingDefID)});
  std::sort(out.all.begin(), out.all.end(),
            [](const LaidBuilding& x, const LaidBuilding& y) { return std::less<>{}(x.b, y.b); });
  for (const LaidBuilding& laid : out.all) {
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

  out.resources.clear();
  // Views of the connections' own texts, which outlive the lay-out.
  std::unordered_map<std::string_view, std::uint32_t> seen;
  out.conveyors.reserve(flow.Connections.size());
  for (const auto& [id, ptr] : flow.Connections) {
    entity::Connection* c = ptr.get();
    LaidConveyor laid{c, flow.FindBuilding(c->SourceBuildingID), flow.FindBuilding(c->TargetBuildingID)};
    if (laid.target) laid.targetDef = data.FindBuilding(laid.target->BuildingDefID);
    laid.resource = Intern(out.resources, seen, c->ResourceID);
    out.conveyors.push_back(laid);
  }
  std::sort(out.conveyors.begin(), out.conveyors.end(), [](const LaidConveyor& x, const LaidConveyor& y) {
    return std::less<>{}(x.source, y.source) || (x.source == y.source && std::less<>{}(x.conn, y.conn));
  });

  // Each warehouse's feeds: the conveyors leaving it, which the sort has
  // put side by side. Both lists are in address order, so one pass over
  // each pairs them.
  std::uint32_t pos = 0;
  const auto n = static_cast<std::uint32_t>(out.conveyors.size());
  for (LaidWarehouse& w : out.warehouses) {
    while (pos < n && std::less<>{}(out.conveyors[pos].source, w.b)) ++pos;
    w.feedBegin = pos;
    while (pos < n && out.conveyors[pos].source == w.b) ++pos;
    w.feedEnd = pos;
  }
}

const WorldLayout& WorldLayouts::For(const std::shared_ptr<const config::GameConfig>& cfg,
                                     const entity::Workflow& flow) {
  Entry& e = entries_[&flow];
  e.used = true;
  if (!e.layout.Fits(cfg.get(), flow)) Lay(e.layout, cfg, flow);
  return e.layout;
}

void WorldLayouts::Sweep() {
  std::erase_if(entries_, [](const auto& entry) { return !entry.second.used; });
  for (auto& [flow, e] : entries_) e.used = false;
}

}  // namespace veltra::engine
