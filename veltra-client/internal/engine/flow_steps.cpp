/*
 * Moves goods for one pass over a world: along conveyors between building buffers, and between
 * those buffers and the world inventory. Conveyors take from a source's output buffer and fill a
 * target's input buffer up to its capacity. Warehouses and storage access then exchange buffers
 * with the inventory at a limited rate per tick, while trash empties its input. The building
 * buffers are changed directly, under the workflow lock the caller holds; the inventory goes
 * through World's own methods, which lock for each call, so the caller must not hold the world's
 * lock.
 */
#include "internal/engine/flow_steps.h"

#include <algorithm>

#include "internal/domain/entity/building_kind.h"
#include "internal/domain/entity/building_status.h"
#include "internal/engine/amount_math.h"
#include "internal/rules/buffer_capacity.h"

namespace veltra::engine {
namespace {

constexpr double kWarehouseRatePerSecond = 10;
constexpr std::int64_t kWarehouseOutputTarget = 10;
constexpr double kStorageAccessDefaultRate = 5;
constexpr std::string_view kStorageAccessDefID = "storage_access";

void MoveAlong(const config::GameConfig& cfg, const entity::Player& player, entity::World& world,
               const LaidConveyor& laid, std::string_view r) {
  entity::Building& source = *laid.source;
  entity::Building& target = *laid.target;
  const std::int64_t available = entity::AmountOf(source.OutputBuffer, r);
  if (available < 1) return;
  const std::int64_t capacity = rules::InputBufferCapacity(cfg, laid.targetDef, player, target, r);
  const std::int64_t current = entity::AmountOf(target.InputBuffer, r);
  // A warehouse whose world stock of this resource is at the storage limit accepts no delivery,
  // even with room in its input buffer, so the goods stay in the source.
  if (target.Type == entity::kKindWarehouse) {
    const config::BuildingDef* def = laid.targetDef;
    if (def && def->StorageConfig && world.GetResourceAmount(r) >= def->StorageConfig->StorageCapacity) return;
  }
  if (current >= capacity) return;
  // Moves the smaller of the stock and the free room: with 8 available, a capacity of 6 and 4
  // already there, 2 move. The returns above ensure that both figures are above 0, as MoveAmount
  // requires.
  MoveAmount(source.OutputBuffer, target.InputBuffer, r,
             std::min(available, entity::SaturatingSub(capacity, current)));
}

}  // namespace

void processConnections(const config::GameConfig& cfg, const entity::Player& player, entity::World& world,
                        const WorldLayout& layout, const RandomSource& random, PassSlices* slices) {
  WalkRandomly(layout.conveyors, random, [&](const LaidConveyor& laid) {
    const std::string& r = layout.resources[laid.resource];
    if (!r.empty() && laid.source && laid.target) MoveAlong(cfg, player, world, laid, r);
    // Counted for skipped conveyors too, so that waiting readers get their turn even when nothing
    // moves.
    if (slices) slices->Done();
  });
}

void processWarehouse(entity::World& world, const WorldLayout& layout, const LaidWarehouse& w,
                      std::int64_t elapsedMs) {
  entity::Building& b = *w.b;
  const config::BuildingDef* def = w.def;
  if (!def) return;
  // The limit holds for each resource on the way in and for each conveyor on the way out, not for
  // the warehouse as a whole.
  const std::int64_t limit = PerTickLimit(kWarehouseRatePerSecond, elapsedMs);
  const std::int64_t capacity = rules::StorageCapacity(*def);

  // The capacity is per resource: one resource at its limit does not stop another.
  for (auto& [r, amount] : b.InputBuffer) {
    if (amount <= 0) continue;
    const std::int64_t current = world.GetResourceAmount(r);
    if (current >= capacity) continue;
    // Over a 1000 ms tick the limit is 10. With 25 in the buffer, a capacity of 100 and 96 stored,
    // only 4 move and 21 stay in the buffer.
    const std::int64_t moved = std::min({amount, limit, entity::SaturatingSub(capacity, current)});
    amount -= moved;
    world.AddResource(r, moved);
  }

  // Each outgoing conveyor tops up its resource's entry. Two conveyors of
  // one resource act on the same entry and stock, so their order changes
  // nothing.
  for (std::uint32_t i = w.feedBegin; i < w.feedEnd; ++i) {
    const std::string& r = layout.resources[layout.conveyors[i].resource];
    if (r.empty()) continue;
    const std::int64_t out = entity::AmountOf(b.OutputBuffer, r);
    if (out >= kWarehouseOutputTarget) continue;
    const std::int64_t available = world.GetResourceAmount(r);
    if (available <= 0) continue;
    // With 7 already in the output, 50 in stock and a limit of 10, 3 are taken to reach the target
    // of 10.
    const std::int64_t amount = std::min({available, entity::SaturatingSub(kWarehouseOutputTarget, out), limit});
    // The stock was read under an earlier lock that is already released. RemoveResource checks it
    // again and subtracts under one lock, and the buffer gains only what was really taken.
    if (world.RemoveResource(r, amount)) entity::AddAmount(b.OutputBuffer, r, amount);
  }
}

void processStorageAccess(const config::GameConfig& cfg, const config::BuildingDef* def, entity::World& world,
                          entity::Building& b, std::int64_t elapsedMs) {
  // A building without its own definition borrows the one of the standard storage access; if that
  // is absent too, or has no settings, the default rate applies.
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
      // Set only when something moved; a tick that moves nothing leaves the status as it was. The
      // same holds for taking out below.
      b.Status = entity::kStatusWorking;
    }
    return;
  }

  // Any mode other than storing takes out, and without a chosen resource there is nothing to take.
  if (b.ResourceFilter.empty()) return;
  const std::int64_t available = world.GetResourceAmount(b.ResourceFilter);
  if (available < 1) return;
  const std::int64_t amount = std::min(available, limit);
  if (!world.RemoveResource(b.ResourceFilter, amount)) return;
  entity::AddAmount(b.OutputBuffer, b.ResourceFilter, amount);
  b.Status = entity::kStatusWorking;
}

void processTrash(entity::Building& b) {
  // Drops the positive entries whole, with no rate limit; entries at 0 or below stay.
  erase_if(b.InputBuffer, [](const auto& entry) { return entry.second > 0; });
}

}  // namespace veltra::engine
