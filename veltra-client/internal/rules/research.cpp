/*
 * Checks whether a technology may be researched and sets or clears the player's active one. Both
 * changes first drop the conveyors feeding research buildings and then take the player's write
 * lock to replace or reset the active research.
 */
#include "internal/rules/research.h"

#include <algorithm>
#include <utility>

#include "internal/domain/entity/research_progress.h"
#include "internal/domain/entity/string_map.h"
#include "internal/rules/research_inputs.h"

namespace veltra::rules {
namespace {

// An entry stored as false counts as locked, just like a missing one.
bool IsUnlocked(const entity::FlagMap& set, std::string_view id) {
  auto it = set.find(id);
  return it != set.end() && it->second;
}

}  // namespace

std::int64_t TotalCycles(const config::TechDef& tech) {
  if (tech.ResearchCost.empty()) return 0;
  // The scarcest resource sets the count: costs of 10, 4 and 7 give 4 cycles.
  return std::min_element(tech.ResearchCost.begin(), tech.ResearchCost.end(),
                          [](const auto& a, const auto& b) { return a.Amount < b.Amount; })
      ->Amount;
}

Result<void> CheckResearchable(const entity::Player& player, std::string_view techID, const config::TechDef& tech) {
  auto lock = player.ReadLock();
  if (tech.Prerequisites) {
    for (const auto& pre : *tech.Prerequisites) {
      if (!IsUnlocked(player.UnlockedTechs, pre)) return Fail("prerequisite not unlocked: " + pre);
    }
  }
  if (IsUnlocked(player.UnlockedTechs, techID)) return Fail("tech already unlocked");
  return {};
}

void ClearActiveResearch(const logger::Logger& log, entity::Player& player) {
  // Must finish before the player's lock is taken, because it locks a workflow, which comes first
  // in the lock order. A count of zero is logged too; only a missing root world skips the message.
  if (auto removed = ClearResearchInputs(player)) log.Info("Deleted", *removed, "research connections on tech clear");
  auto lock = player.WriteLock();
  player.ActiveResearch.reset();
}

Result<std::int64_t> SetActiveResearch(const logger::Logger& log, const config::GameConfig& cfg, entity::Player& player,
                                       const std::string& techID) {
  const config::TechDef* tech = cfg.FindTech(techID);
  if (tech == nullptr) return Fail("unknown tech: " + techID);
  // Checked before anything is dropped, so a refused technology leaves the conveyors and the
  // active research as they were.
  if (auto ok = CheckResearchable(player, techID, *tech); !ok) return std::unexpected(std::move(ok.error()));
  const std::int64_t totalCycles = TotalCycles(*tech);

  if (auto removed = ClearResearchInputs(player)) {
    log.Info("Deleted", *removed, "research input connections for tech switch");
  }
  auto lock = player.WriteLock();
  // Replaces whatever was active; choosing the same technology again also starts it from zero.
  player.ActiveResearch = entity::ResearchProgress{.TechID = techID, .StartTime = 0, .Progress = 0};
  return totalCycles;
}

}  // namespace veltra::rules
