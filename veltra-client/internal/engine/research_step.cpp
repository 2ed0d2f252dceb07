/*
 * Advances the player's active technology by one tick at one research building. Each cycle takes
 * an equal share of the cost from the input buffer into the building's consumed resources, runs
 * for the cycle time and adds one to the player's progress. The fraction of the running cycle
 * belongs to the building, while the count of finished cycles belongs to the player. The last
 * cycle unlocks the technology, ends the research, removes the conveyors feeding the building and
 * notifies the player. The player's lock is held for writing until the unlock is recorded, then
 * released before the conveyors and the push.
 */
#include "internal/engine/research_step.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "internal/domain/entity/building_status.h"
#include "internal/engine/amount_math.h"
#include "internal/engine/push_sender.h"
#include "internal/protocol/message_catalogue.h"
#include "internal/protocol/push_payloads.h"
#include "internal/rules/research.h"

namespace veltra::engine {
namespace {

using config::ResourceAmount;

// The share of every cost entry that names the resource, added up.
std::int64_t ShareTotal(const std::vector<ResourceAmount>& cost, std::string_view resourceID, std::int64_t cycles) {
  std::int64_t total = 0;
  for (const auto& e : cost) {
    // Divides each entry on its own, as the moves at the start of a cycle do. Entries of 5 and 5
    // over 2 cycles need 2 + 2 = 4, not 10 / 2 = 5.
    if (e.ResourceID == resourceID) total = entity::SaturatingAdd(total, e.Amount / cycles);
  }
  return total;
}

bool HoldsShares(const entity::AmountMap& input, const std::vector<ResourceAmount>& cost, std::int64_t cycles) {
  return std::all_of(cost.begin(), cost.end(), [&](const ResourceAmount& e) {
    return entity::AmountOf(input, e.ResourceID) >= ShareTotal(cost, e.ResourceID, cycles);
  });
}

bool Unlocked(const entity::FlagMap& techs, std::string_view id) {
  auto it = techs.find(id);
  return it != techs.end() && it->second;
}

void Idle(entity::Building& b) { b.Status = entity::kStatusIdle; }

// Removes the conveyors that feed the building; answers how many went.
std::size_t RemoveFeeders(entity::Workflow& flow, const std::string& buildingID) {
  // The ids are collected first because removing a connection while walking the map could
  // invalidate the iterator.
  std::vector<std::string> doomed;
  for (const auto& [id, c] : flow.Connections) {
    if (c->TargetBuildingID == buildingID) doomed.push_back(id);
  }
  for (const auto& id : doomed) flow.RemoveConnection(id);
  return doomed.size();
}

}  // namespace

void processResearch(const config::GameConfig& cfg, entity::Player& player, entity::World& world, entity::Building& b,
                     std::int64_t elapsedMs, PlayerChannel& hub, const logger::Logger& log) {
  processResearch(cfg, cfg.FindBuilding(b.BuildingDefID), player, world, b, elapsedMs, hub, log);
}

void processResearch(const config::GameConfig& cfg, const config::BuildingDef* def, entity::Player& player,
                     entity::World& world, entity::Building& b, std::int64_t elapsedMs, PlayerChannel& hub,
                     const logger::Logger& log) {
  // Taken here, so the caller must not hold the player's lock. Each early return releases it.
  auto lock = player.WriteLock();
  if (!player.ActiveResearch || player.ActiveResearch->TechID.empty()) {
    Idle(b);
    // Without active research, a partly run cycle is discarded along with the resources it had
    // consumed.
    b.ResearchAccum = 0;
    b.ConsumedResources.clear();
    return;
  }
  const config::TechDef* tech = cfg.FindTech(player.ActiveResearch->TechID);
  if (!tech) return Idle(b);
  // The technology is already unlocked, so the research is dropped without using resources or
  // sending a notice.
  if (Unlocked(player.UnlockedTechs, player.ActiveResearch->TechID)) {
    player.ActiveResearch.reset();
    return Idle(b);
  }
  if (!def || !def->ResearchConfig) return Idle(b);
  const config::ResearchConfig& rc = *def->ResearchConfig;
  const double multiplier = rc.SpeedMultiplier > 0 ? rc.SpeedMultiplier : 1;
  // A research speed of 2 with a multiplier of 4 gives a cycle of 500 ms. A multiplier of 0 or
  // below counts as 1.
  const double cycleMs = rc.ResearchSpeed / multiplier * 1000;
  // A research speed that is not a number gives no usable cycle time.
  if (std::isnan(cycleMs)) return Idle(b);
  // At least 1, because the cost shares are divided by it.
  const std::int64_t cycles = std::max<std::int64_t>(1, rules::TotalCycles(*tech));
  const auto& cost = tech->ResearchCost;

  double remaining = static_cast<double>(elapsedMs);
  bool completed = false;
  while (remaining > 0) {
    // A new cycle starts here. A technology without costs never has consumed resources, so it
    // passes through on each turn; nothing is moved, and the accumulated fraction is kept.
    if (b.ConsumedResources.empty() || b.ResearchAccum == 0) {
      if (!HoldsShares(b.InputBuffer, cost, cycles)) {
        b.Status = entity::kStatusNoResource;
        return;
      }
      for (const auto& e : cost) MoveAmount(b.InputBuffer, b.ConsumedResources, e.ResourceID, e.Amount / cycles);
    }
    // A cycle time of 0 is one whole cycle per tick, with no time carried over.
    b.ResearchAccum = cycleMs == 0 ? 1.0 : b.ResearchAccum + remaining / cycleMs;
    b.Status = entity::kStatusWorking;
    remaining = 0;
    if (b.ResearchAccum >= 1) {
      const double excess = b.ResearchAccum - 1;
      b.ResearchAccum = 0;
      b.ConsumedResources.clear();
      player.ActiveResearch->Progress += 1;
      // Leaving the loop here drops the excess time, as there is no further cycle to spend it on.
      if (TruncToAmount(player.ActiveResearch->Progress) >= cycles) {
        completed = true;
        break;
      }
      remaining = cycleMs == 0 ? 0 : excess * cycleMs;
    }
  }
  if (!completed) return;

  // Must come before the reset, which destroys the id used as the key. After it, the code relies
  // on the definition from the game data.
  player.UnlockedTechs.insert_or_assign(player.ActiveResearch->TechID, true);
  player.ActiveResearch.reset();
  Idle(b);
  // Copied while the lock is still held, for use in the push and the log after it is released.
  const std::string playerID = player.ID;
  lock.unlock();

  // This changes the workflow's connections, so the caller must hold the workflow lock for
  // writing; it cannot be taken here, since it comes before the player's lock in the lock order.
  if (const std::size_t removed = RemoveFeeders(*world.Workflow, b.ID); removed > 0) {
    log.Info("Deleted", removed, "connections to research building after completion");
  }
  SendPush(hub, playerID, protocol::TECH_UNLOCK_NOTIFY,
           protocol::TechUnlockNotify{tech->Unlocks.Buildings, tech->Unlocks.Recipes, tech->ID});
  log.Info("Tech unlocked:", tech->Name, "for player", playerID);
}

}  // namespace veltra::engine
