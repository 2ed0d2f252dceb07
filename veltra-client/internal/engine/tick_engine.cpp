#include "internal/engine/tick_engine.h"

#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "internal/domain/entity/building_kind.h"
#include "internal/engine/pass_slices.h"
#include "internal/engine/producer_step.h"
#include "internal/engine/push_sender.h"
#include "internal/engine/research_step.h"
#include "internal/engine/state_capture.h"
#include "internal/engine/state_sync.h"
#include "internal/engine/world_gate_sync.h"
#include "internal/protocol/message_catalogue.h"
#include "internal/protocol/push_payloads.h"
#include "internal/rules/current_config.h"

namespace veltra::engine {

TickEngine::TickEngine(std::shared_ptr<config::GameConfigManager> gameCfg, std::shared_ptr<domain::Store> store,
                       std::shared_ptr<PlayerChannel> hub, std::shared_ptr<logger::Logger> log)
    : gameCfg(std::move(gameCfg)), store(std::move(store)), hub(std::move(hub)), log(std::move(log)) {}

std::shared_ptr<TickEngine> NewTickEngine(std::shared_ptr<config::GameConfigManager> gameCfg,
                                          std::shared_ptr<domain::Store> store, std::shared_ptr<PlayerChannel> hub,
                                          std::shared_ptr<logger::Logger> log) {
  return std::make_shared<TickEngine>(std::move(gameCfg), std::move(store), std::move(hub), std::move(log));
}

void TickEngine::Run(std::stop_token stop) {
  using Clock = std::chrono::steady_clock;
  log->Info("Tick engine started, interval:", TickInterval);
  std::mutex mu;
  std::condition_variable_any wake;
  auto previous = Clock::now();
  auto next = previous + TickInterval;
  while (true) {
    {
      std::unique_lock lock(mu);
      wake.wait_until(lock, stop, next, [] { return false; });
    }
    if (stop.stop_requested()) break;
    const auto now = Clock::now();
    ++tickCounter;
    tick(std::chrono::duration_cast<std::chrono::milliseconds>(now - previous).count());
    previous = now;
    // Firings missed while the tick ran are dropped, not queued.
    const auto after = Clock::now();
    if (next <= after) next += ((after - next) / TickInterval + 1) * TickInterval;
  }
  log->Info("Tick engine stopped");
}

void TickEngine::CountAndTick(std::int64_t elapsedMs) {
  ++tickCounter;
  tick(elapsedMs);
  statePushes_.Flush();
}

void TickEngine::tick(std::int64_t elapsedMs) {
  const auto cfg = rules::CurrentConfig(*gameCfg);
  const auto players = store->GetActivePlayers(hub->GetActivePlayerIDs());
  for (const auto& p : players) processPlayer(cfg, *p, elapsedMs);
  if (tickCounter % 5 == 0) syncBuildingStates(players);
  syncInventory(players);
  layouts_.Sweep();
}

void TickEngine::processPlayer(const std::shared_ptr<const config::GameConfig>& cfg, entity::Player& player,
                               std::int64_t elapsedMs) {
  // A copy: a world deleted meanwhile may still be processed once, on its own.
  const auto worlds = player.GetAllWorlds();
  WalkRandomly(worlds, random_,
               [&](const std::shared_ptr<entity::World>& w) { processWorld(cfg, player, *w, elapsedMs); });
  processWorldGateSyncs(cfg, player, worlds, random_, layouts_, gates_);
}

void TickEngine::processWorld(const std::shared_ptr<const config::GameConfig>& cfgHeld, entity::Player& player,
                              entity::World& world, std::int64_t elapsedMs) {
  // The layout is found first, under the steady read lock: laying a
  // world out again (after a load, or a research step that took conveyors
  // away) takes a second or more at a million buildings, and requests read
  // meanwhile; no change comes in before the pass.
  entity::WorkflowMutex& mu = world.Workflow->Mu;
  mu.LockSteady();
  const WorldLayout* laid = nullptr;
  try {
    laid = &layouts_.For(cfgHeld, *world.Workflow);
  } catch (...) {
    mu.UnlockSteady();
    throw;
  }
  // Then held for writing through the whole pass, so no change comes
  // between its steps; the slices let readers in meanwhile.
  mu.SteadyToWrite();
  std::unique_lock lock(mu, std::adopt_lock);
  PassSlices slices(mu);
  const WorldLayout& layout = *laid;
  const config::GameConfig& cfg = *cfgHeld;
  // Each pass walks its own kind from a random start, as a walk of the
  // whole table would. Research may remove conveyors, after which only the
  // building lists are used.
  processConnections(cfg, player, world, layout, random_, &slices);
  WalkRandomly(layout.warehouses, random_, [&](const LaidWarehouse& w) {
    processWarehouse(world, layout, w, elapsedMs);
    slices.Done();
  });
  WalkRandomly(layout.storageAccess, random_, [&](const LaidBuilding& l) {
    processStorageAccess(cfg, l.def, world, *l.b, elapsedMs);
    slices.Done();
  });
  WalkRandomly(layout.research, random_, [&](const LaidBuilding& l) {
    processResearch(cfg, l.def, player, world, *l.b, elapsedMs, *hub, *log);
    slices.Done();
  });
  WalkRandomly(layout.producers, random_, [&](const LaidBuilding& l) {
    processProducer(l.def, world, *l.b, elapsedMs, now_);
    slices.Done();
  });
  WalkRandomly(layout.trash, random_, [&](const LaidBuilding& l) {
    processTrash(*l.b);
    slices.Done();
  });
}

void TickEngine::syncBuildingStates(const std::vector<std::shared_ptr<entity::Player>>& players) {
  // Taken anew: a load since the tick began shows in the flags.
  const auto cfgHeld = rules::CurrentConfig(*gameCfg);
  for (const auto& p : players) {
    const auto world = p->GetCurrentWorld();
    if (!world) continue;
    // Captured under the lock, encoded and sent after it by the push task.
    CapturedStates& room = statePushes_.Room();
    {
      std::shared_lock lock(world->Workflow->Mu);
      CaptureStates(*cfgHeld, *p, *world, layouts_.For(cfgHeld, *world->Workflow), tickCounter, room);
    }
    statePushes_.Send(p->ID);
  }
}

void TickEngine::syncInventory(const std::vector<std::shared_ptr<entity::Player>>& players) {
  for (const auto& p : players) {
    const auto world = p->GetCurrentWorld();
    if (!world) continue;
    entity::AmountMap inventory = world->GetInventory();
    std::string key = p->ID + ":" + world->ID;
    auto last = lastInventorySnapshot.find(key);
    auto changes = InventoryChanges(inventory, last == lastInventorySnapshot.end() ? nullptr : &last->second);
    if (changes.empty()) continue;
    SendPush(*hub, p->ID, protocol::INVENTORY_UPDATE,
             protocol::InventoryUpdate{std::move(changes), tickCounter, world->ID});
    // Stored even when the push is lost: a change is sent once.
    if (last != lastInventorySnapshot.end()) {
      last->second = std::move(inventory);
    } else {
      lastInventorySnapshot.emplace(std::move(key), std::move(inventory));
    }
  }
}

}  // namespace veltra::engine
