#include "internal/engine/flow_steps.h"

#include <algorithm>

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
               const LaidConveyor& laid) {
  entity::Building& source = *laid.source;
  entity::Building& target = *laid.target;
  const std::string_view r = laid.conn->ResourceID;
  const std::int64_t available = entity::AmountOf(source.OutputBuffer, r);
  if (available < 1) return;
  const std::int64_t capacity = InputBufferCapacity(cfg, laid.targetDef, player, target, r);
  const std::int64_t current = entity::AmountOf(target.InputBuffer, r);
  if (target.Type == entity::kKindWarehouse) {
    const config::BuildingDef* def = laid.targetDef;
    if (def && def->StorageConfig && world.GetResourceAmount(r) >= def->StorageConfig->StorageCapacity) return;
  }
  if (current >= capacity) return;
  MoveAmount(source.OutputBuffer, target.InputBuffer, r,
             std::min(available, entity::SaturatingSub(capacity, current)));
}

}  // namespace

std::size_t processConnections(const config::GameConfig& cfg, const entity::Player& player, entity::World& world,
                               const WorldLayout& layout, const RandomSource& random) {
  const auto& conveyors = layout.conveyors;
  if (conveyors.empty()) return 0;
  const std::size_t start = conveyors.size() > 1 ? random(conveyors.size()) : 0;
  WalkFrom(conveyors, start, [&](const LaidConveyor& laid) {
    if (laid.conn->ResourceID.empty() || !laid.source || !laid.target) return;
    MoveAlong(cfg, player, world, laid);
  });
  return start;
}

void processWarehouse(entity::World& world, const WorldLayout& layout, const LaidWarehouse& w,
                      std::int64_t elapsedMs, std::size_t walkStart) {
  entity::Building& b = *w.b;
  const config::BuildingDef* def = w.def;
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

  // The outgoing conveyors in the order the conveyor walk met them: from the
  // first at or after its start, round to the one before.
  const auto first = layout.feeds.begin() + w.feedBegin;
  const auto last = layout.feeds.begin() + w.feedEnd;
  const auto from = std::lower_bound(first, last, walkStart);
  auto fill = [&](std::uint32_t pos) {
    const std::string_view r = layout.conveyors[pos].conn->ResourceID;
    if (r.empty()) return;
    const std::int64_t out = entity::AmountOf(b.OutputBuffer, r);
    if (out >= kWarehouseOutputTarget) return;
    const std::int64_t available = world.GetResourceAmount(r);
    if (available <= 0) return;
    const std::int64_t amount = std::min({available, entity::SaturatingSub(kWarehouseOutputTarget, out), limit});
    if (world.RemoveResource(r, amount)) entity::AddAmount(b.OutputBuffer, r, amount);
  };
  std::for_each(from, last, fill);
  std::for_each(first, from, fill);
}

void processStorageAccess(const config::GameConfig& cfg, const config::BuildingDef* def, entity::World& world,
                          entity::Building& b, std::int64_t elapsedMs) {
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
  erase_if(b.InputBuffer, [](const auto& entry) { return entry.second > 0; });
}

}  // namespace veltra::engine
