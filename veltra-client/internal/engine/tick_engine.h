#pragma once
// The game's clock: every 200 ms it advances every world of every bound
// player by the real time since the previous tick, then pushes the current
// world's building states (every fifth tick) and inventory changes.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "internal/config/game_config_manager.h"
#include "internal/domain/entity/string_map.h"
#include "internal/domain/store.h"
#include "internal/engine/flow_steps.h"
#include "internal/engine/player_channel.h"
#include "internal/engine/state_push_task.h"
#include "internal/engine/walk_order.h"
#include "internal/engine/wall_clock.h"
#include "internal/engine/world_gate_sync.h"
#include "internal/engine/world_layout.h"
#include "pkg/logger/logger.h"

namespace veltra::engine {

inline constexpr std::chrono::milliseconds TickInterval{200};

class TickEngine {
 public:
  TickEngine(std::shared_ptr<config::GameConfigManager> gameCfg, std::shared_ptr<domain::Store> store,
             std::shared_ptr<PlayerChannel> hub, std::shared_ptr<logger::Logger> log);
  TickEngine(const TickEngine&) = delete;
  TickEngine& operator=(const TickEngine&) = delete;

  // The tick loop on the steady clock; returns when stop is requested.
  // Missed firings are dropped: after a slow tick the next one runs at the
  // next firing and its elapsed time covers the whole gap.
  void Run(std::stop_token stop);

  // One tick of elapsedMs: counts it, runs it, and returns once its pushes
  // are handed to the hub. Tests and benchmarks drive the engine through it
  // directly; Run does not wait for the state push (it is sent by a thread
  // of its own while the tick task waits for the next firing).
  void CountAndTick(std::int64_t elapsedMs);

  // Ticks run so far; readable from any task (the heartbeat reports it).
  std::uint64_t TickCounter() const { return tickCounter.load(std::memory_order_relaxed); }

  // Replace where walks start and the wall clock (Unix ms) that start times
  // are read from; for tests. Call before Run.
  void SetRandomSource(RandomSource random) { random_ = std::move(random); }
  void SetWallClock(WallClock now) { now_ = std::move(now); }

 private:
  void tick(std::int64_t elapsedMs);
  void processPlayer(const std::shared_ptr<const config::GameConfig>& cfg, entity::Player& player,
                     std::int64_t elapsedMs);
  void processWorld(const std::shared_ptr<const config::GameConfig>& cfg, entity::Player& player,
                    entity::World& world, std::int64_t elapsedMs);
  void syncBuildingStates(const std::vector<std::shared_ptr<entity::Player>>& players);
  void syncInventory(const std::vector<std::shared_ptr<entity::Player>>& players);

  std::shared_ptr<config::GameConfigManager> gameCfg;
  std::shared_ptr<domain::Store> store;
  std::shared_ptr<PlayerChannel> hub;
  std::shared_ptr<logger::Logger> log;
  // Changed by the tick task alone.
  std::atomic<std::uint64_t> tickCounter = 0;
  // The tick task's alone: "<player id>:<world id>" -> the inventory last
  // pushed for that world.
  entity::StringMap<entity::AmountMap> lastInventorySnapshot;

  RandomSource random_ = NewRandomSource();
  WallClock now_ = SystemNowMs;

  // Kept between ticks, so a steady tick neither walks the hash tables nor
  // allocates.
  WorldLayouts layouts_;
  std::vector<GateRef> gates_;

  // Last: its thread ends before anything it sends through goes.
  StatePushTask statePushes_{hub};
};

std::shared_ptr<TickEngine> NewTickEngine(std::shared_ptr<config::GameConfigManager> gameCfg,
                                          std::shared_ptr<domain::Store> store, std::shared_ptr<PlayerChannel> hub,
                                          std::shared_ptr<logger::Logger> log);

}  // namespace veltra::engine
