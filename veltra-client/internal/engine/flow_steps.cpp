#include "internal/engine/flow_steps.h"

#include <algorithm>
#include <functional>

#include "internal/domain/entity/building_kind.h"
#include "internal/domain/entity/building_status.h"
#include "internal/engine/amount_math.h"
#include "internal/engine/buffer_capacity.h"

namespace veltra::engine {
namespace {

constexpr double kWarehouseRatePerSecond = 10;
constexpr std::int64_t kWarehouseDefaultCapacity = 75;
constexpr std::int64_t kWarehouseOutputTarget = 10;
constexpr double kStorageAccessDefaultRate = 5;
constexpr std::string_view kStorageAccessDefID = "storage_access";

void MoveAlong(const config::GameConfig& cfg, const entity::Player& player, entity::World& world,
               const entity::Connection& c, entity::Building& source, entity::Building& target) {
  const std::string_view r = c.ResourceID;
  const std::int64_t available = entity::AmountOf(source.OutputBuffer, r);
  if (available < 1) return;
  const std::int64_t capacity = getInputBufferCapacity(cfg, player, target, r);
  const std::int64_t current = entity::AmountOf(target.InputBuffer, r);
  if (target.Type == entity::kKindWarehouse) {
    const config::BuildingDef* def = cfg.FindBuilding(target.BuildingDefID);
    if (def && def->StorageConfig && world.GetResourceAmount(r) >= def->StorageConfig->StorageCapacity) return;
  }
  if (current >= capacity) return;
  MoveAmount(source.OutputBuffer, target.InputBuffer, r,
             std::min(available, entity::SaturatingSub(capacity, current)));
}

}  // namespace

void processConnections(const config::GameConfig& cfg, const entity::Player& player, entity::World& world,
                        const RandomSource& random, FlowScratch& scratch) {
  entity::Workflow& flow = *world.Workflow;
  scratch.connections.clear();
  scratch.feeds.clear();
  scratch.connections.reserve(flow.Connections.size());
  for (auto& [id, c] : flow.Connections) scratch.connections.push_back(c.get());

  WalkRandomly(scratch.connections, random, [&](entity::Connection* c) {
    if (c->ResourceID.empty()) return;
    entity::Building* source = flow.FindBuilding(c->SourceBuildingID);
    if (!source) return;
    if (source->Type == entity::kKindWarehouse) scratch.feeds.push_back({source, c});
    entity::Building* target = flow.FindBuilding(c->TargetBuildingID);
    if (!target) return;
    MoveAlong(cfg, player, world, *c, *source, *target);
  });

  std::stable_sort(scratch.feeds.begin(), scratch.feeds.end(), [](const WarehouseFeed& a, const WarehouseFeed& b) {
    return std::less<const entity::Building*>{}(a.warehouse, b.warehouse);
  });
}

void processWarehouse(const config::GameConfig& cfg, entity::World& world, entity::Building& b,
                      std::int64_t elapsedMs, const std::vector<WarehouseFeed>& feeds) {
  const config::BuildingDef* def = cfg.FindBuilding(b.BuildingDefID);
  if (!def) return;
  const std::int64_t limit = PerTickLimit(kWarehouseRatePerSecond, elapsedMs);
  const std::int64_t capacity = def->StorageConfig ? def->StorageConfig->StorageCapacity : kWarehouseDefaultCapacity;

  // The capacity is per resource: one resource at its limit does not stop another.
  for (auto& [r, amount] : b.InputBuffer) {
    if (amount <= 0) continue;
    const std::int64_t current = world.GetResourceAmount(r);
    if (current >= capacity) continue;
    const std::int64_t moved = std::min({amount, limit, entity::SaturatingSub(capacity, current)});
    amount -= moved;
    world.AddResource(r, moved);
  }

  auto [first, last] = std::equal_range(feeds.begin(), feeds.end(), WarehouseFeed{&b, nullptr},
                                        [](const WarehouseFeed& x, const WarehouseFeed& y) {
                                          return std::less<const entity::Building*>{}(x.warehouse, y.warehouse);
                                        });
  for (auto it = first; it != last; ++it) {
    const std::string_view r = it->conn->ResourceID;
    const std::int64_t out = entity::AmountOf(b.OutputBuffer, r);
    if (out >= kWarehouseOutputTarget) continue;
    const std::int64_t available = world.GetResourceAmount(r);
    if (available <= 0) continue;
    const std::int64_t amount = std::min({available, entity::SaturatingSub(kWarehouseOutputTarget, out), limit});
    if (world.RemoveResource(r, amount)) entity::AddAmount(b.OutputBuffer, r, amount);
  }
}

void processStorageAccess(const config::GameConfig& cfg, entity::World& world, entity::Building& b,
                          std::int64_t elapsedMs) {
  const config::BuildingDef* def = cfg.FindBuilding(b.BuildingDefID);
  if (!def) def = cfg.FindBuilding(kStorageAccessDefID);
  const double rate = def && def->StorageAccessConfig ? def->StorageAccessConfig->TransferRate
                                                      : kStorageAccessDefaultRate;
  const std::int64_t limit = PerTickLimit(rate, elapsedMs);

  if (b.StorageMode == entity::kStorageModeStore) {
    // Storing has no capacity: the world inventory takes everything.
    for (auto& [r, amount] : b.InputBuffer) {
      if (amount <= 0) continue;
      const std::int64_t moved = std::min(amount, limit);
      amount -= moved;
      world.AddResource(r, moved);
      b.Status = entity::kStatusWorking;
    }
    return;
  }

  if (b.ResourceFilter.empty()) return;
  const std::int64_t available = world.GetResourceAmount(b.ResourceFilter);
  if (available < 1) return;
  const std::int64_t amount = std::min(available, limit);
  if (!world.RemoveResource(b.ResourceFilter, amount)) return;
  entity::AddAmount(b.OutputBuffer, b.ResourceFilter, amount);
  b.Status = entity::kStatusWorking;
}

void processTrash(entity::Building& b) {
  std::erase_if(b.InputBuffer, [](const auto& entry) { return entry.second > 0; });
}

}  // namespace veltra::engine
