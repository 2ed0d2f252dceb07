#include "internal/engine/state_sync.h"

#include <mutex>
#include <shared_mutex>

#include "internal/engine/amount_math.h"
#include "internal/engine/buffer_capacity.h"
#include "internal/engine/research_step.h"

namespace veltra::engine {

BuildingStateUpdate BuildStateUpdate(const config::GameConfig& cfg, const entity::Player& player,
                                     const entity::World& world, std::uint64_t serverTick) {
  BuildingStateUpdate update;
  update.serverTick = serverTick;
  update.worldId = world.ID;
  {
    std::shared_lock lock(world.Workflow->Mu);
    update.buildings.reserve(world.Workflow->Buildings.size());
    for (const auto& [id, b] : world.Workflow->Buildings) {
      BuildingState& s = update.buildings.emplace_back();
      s.id = b->ID;
      s.status = b->Status;
      for (const auto& [r, amount] : b->InputBuffer) {
        if (amount >= getInputBufferCapacity(cfg, player, *b, r)) s.inputBufferFull.push_back(r);
      }
      for (const auto& [r, amount] : b->OutputBuffer) {
        if (amount >= getOutputBufferCapacity(cfg, *b, r)) s.outputBufferFull.push_back(r);
      }
    }
  }
  auto lock = player.ReadLock();
  if (player.ActiveResearch) {
    ActiveResearchState& ar = update.activeResearch.emplace();
    ar.techId = player.ActiveResearch->TechID;
    ar.progress = TruncToAmount(player.ActiveResearch->Progress);
    const config::TechDef* tech = cfg.FindTech(ar.techId);
    ar.totalCycles = tech ? SmallestCostAmount(*tech) : 0;
  }
  return update;
}

std::vector<InventoryChange> InventoryChanges(const entity::AmountMap& now, const entity::AmountMap* last) {
  std::vector<InventoryChange> changes;
  for (const auto& [r, amount] : now) {
    if (!last || entity::AmountOf(*last, r) != amount) changes.push_back({amount, r});
  }
  if (last) {
    for (const auto& [r, amount] : *last) {
      if (!now.contains(r)) changes.push_back({0, r});
    }
  }
  return changes;
}

}  // namespace veltra::engine
