/*
 * Advances one producer by one tick. A maintenance period, if the definition asks for one, must be
 * paid from the world inventory before production runs; crafting then turns the input buffer into
 * the output buffer. Both progress figures live on the building as fractions, so a cycle or period
 * continues across ticks. The maintenance clock runs on wall time but is frozen while production
 * is blocked, and it is settled after production, so a failed renewal stops the next tick rather
 * than this one.
 */
#include "internal/engine/producer_step.h"

#include <algorithm>

#include "internal/domain/entity/building_status.h"
#include "internal/engine/amount_math.h"
#include "internal/engine/world_payment.h"
#include "internal/rules/cost_list.h"

namespace veltra::engine {
namespace {

using config::ProducerConfig;
using config::ResourceAmount;

bool OutputsFit(const entity::AmountMap& output, const std::vector<ResourceAmount>& outputs) {
  for (const auto& e : outputs) {
    // Each entry is tested against the total for its resource, so one listed twice counts in full.
    // With 4 in the buffer a total output of 2 just fits the limit of 6; with 5 it does not.
    const std::int64_t after =
        entity::SaturatingAdd(entity::AmountOf(output, e.ResourceID), rules::TotalOf(outputs, e.ResourceID));
    if (after > ProducerBufferLimit) return false;
  }
  return true;
}

// Fraction of the maintenance interval gone by since start. An interval of
// 0 (or below) has no length: the period is due at once.
double MaintenanceFraction(std::int64_t nowMs, std::int64_t startMs, double interval) {
  if (interval <= 0) return 1;
  return static_cast<double>(entity::SaturatingSub(nowMs, startMs)) / interval;
}

// Runs the cycles the elapsed time allows; answers whether a cycle could not start.
bool Produce(const ProducerConfig& pc, entity::Building& b, std::int64_t elapsedMs, const WallClock& now) {
  const double p = static_cast<double>(pc.ProductionTime);
  double remaining = static_cast<double>(elapsedMs);
  while (remaining > 0) {
    // A progress of 0 means that no cycle is running. Room and inputs are checked only here, and
    // the inputs are taken at the start, so a cycle under way needs neither again.
    if (b.CraftProgress == 0) {
      if (!OutputsFit(b.OutputBuffer, pc.Outputs)) {
        b.Status = entity::kStatusFull;
        return true;
      }
      if (!rules::HoldsAll(b.InputBuffer, pc.Inputs)) {
        b.Status = entity::kStatusNoResource;
        return true;
      }
      rules::TakeAll(b.InputBuffer, pc.Inputs);
      b.CraftStartTime = now();
    }
    // A production time of 0 is one whole cycle per tick, with no time
    // carried over (remaining / 0 would be infinite).
    const double progress = p == 0 ? 1.0 : remaining / p + b.CraftProgress;
    b.CraftProgress = progress;
    b.Status = entity::kStatusWorking;
    remaining = 0;
    if (progress >= 1) {
      for (const auto& e : pc.Outputs) entity::AddAmount(b.OutputBuffer, e.ResourceID, e.Amount);
      b.CraftProgress = 0;
      remaining = p == 0 ? 0 : (progress - 1) * p;
    }
  }
  return false;
}

}  // namespace

void processProducer(const config::GameConfig& cfg, entity::World& world, entity::Building& b,
                     std::int64_t elapsedMs, const WallClock& now) {
  processProducer(cfg.FindBuilding(b.BuildingDefID), world, b, elapsedMs, now);
}

void processProducer(const config::BuildingDef* def, entity::World& world, entity::Building& b,
                     std::int64_t elapsedMs, const WallClock& now) {
  if (!def || !def->ProducerConfig || def->ProducerConfig->Outputs.empty()) {
    b.Status = entity::kStatusIdle;
    return;
  }
  const ProducerConfig& pc = *def->ProducerConfig;
  const bool needsMaintenance = pc.Maintenance && !pc.Maintenance->Resources.empty();
  const double interval = needsMaintenance ? static_cast<double>(pc.Maintenance->Interval) : 0;

  // Both fields at 0 mark a period that is not yet paid. Failure returns before Produce, so a
  // craft under way stands still as well, and payment is tried again on the next tick.
  if (needsMaintenance && b.MaintenanceProgress == 0 && b.MaintenanceStartTime == 0) {
    if (!TryPay(world, pc.Maintenance->Resources)) {
      b.Status = entity::kStatusNoMaintenance;
      b.MaintenancePaused = false;
      return;
    }
    b.MaintenanceStartTime = now();
    b.MaintenanceProgress = 0;
    b.MaintenancePaused = false;
  }

  const bool blocked = Produce(pc, b, elapsedMs, now);

  if (!needsMaintenance || b.MaintenanceStartTime <= 0) return;
  if (blocked) {
    // The clock stands still while production is blocked.
    if (b.MaintenancePaused) return;
    // Capped at 1: a period that runs out while blocked is only due, and is paid for at the first
    // tick that is not blocked.
    b.MaintenanceProgress = std::min(1.0, MaintenanceFraction(now(), b.MaintenanceStartTime, interval));
    b.MaintenancePaused = true;
    return;
  }
  const std::int64_t t = now();
  if (b.MaintenancePaused) {
    // Carry the frozen fraction over into the restarted clock.
    b.MaintenanceStartTime = entity::SaturatingSub(t, TruncToAmount(b.MaintenanceProgress * interval));
    b.MaintenancePaused = false;
  }
  b.MaintenanceProgress = MaintenanceFraction(t, b.MaintenanceStartTime, interval);
  if (b.MaintenanceProgress < 1) return;
  // Cleared before paying, so that a failed payment leaves the unpaid state which the check before
  // production looks for.
  b.MaintenanceProgress = 0;
  b.MaintenanceStartTime = 0;
  if (!TryPay(world, pc.Maintenance->Resources)) {
    b.Status = entity::kStatusNoMaintenance;
    return;
  }
  b.MaintenanceStartTime = now();
}

}  // namespace veltra::engine
