// Ticks of one synthetic world, and the memory a world of that size takes.

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "bench/bench_rig.h"
#include "internal/domain/entity/building.h"
#include "internal/domain/entity/building_kind.h"
#include "internal/engine/tick_engine.h"
#include "tests/support/load/synthetic_world.h"

namespace veltra::bench {
namespace {

// Ticks before timing starts: the first ones fill empty buffers and start
// cycles, which a running game has long done. Every fifth tick also pushes
// the building states, so warm-up and timed runs are whole multiples of five.
constexpr int kWarmUpTicks = 5;

std::shared_ptr<config::GameConfigManager> SyntheticData() {
  auto cfg = config::NewGameConfigManager();
  cfg->Publish(load::SyntheticGameData());
  return cfg;
}

// A synthetic game of about that many buildings, with the tick engine over it.
struct TickingGame {
  explicit TickingGame(std::size_t buildings)
      : game(load::BuildSyntheticGame(buildings)), cfg(SyntheticData()), rig(game.player),
        eng(cfg, rig.store, rig.hub, rig.log) {}

  load::SyntheticGame game;
  std::shared_ptr<config::GameConfigManager> cfg;
  BenchRig rig;
  engine::TickEngine eng;
};

void BM_Tick(benchmark::State& state) {
  TickingGame t(static_cast<std::size_t>(state.range(0)));
  auto& [game, cfg, rig, eng] = t;
  for (int i = 0; i < kWarmUpTicks; ++i) eng.CountAndTick(200);
  for (auto _ : state) eng.CountAndTick(200);
  state.counters["buildings"] = static_cast<double>(game.buildings);
  state.counters["conveyors"] = static_cast<double>(game.conveyors);
  state.counters["ns_per_building"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(game.buildings),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A tick right after the player placed a building and joined it to the
// factory with a conveyor: the tick patches the change into its layout of
// the world before it runs.
void BM_TickAfterChange(benchmark::State& state) {
  TickingGame t(static_cast<std::size_t>(state.range(0)));
  auto& [game, cfg, rig, eng] = t;
  for (int i = 0; i < kWarmUpTicks; ++i) eng.CountAndTick(200);
  entity::Workflow& flow = *game.player->GetCurrentWorld()->Workflow;
  const std::string source = flow.Buildings.begin()->first;
  int placed = 0;
  for (auto _ : state) {
    {
      std::unique_lock lock(flow.Mu);
      const std::string id = "placed-" + std::to_string(placed++);
      auto bin = entity::NewBuilding(id, std::string(entity::kKindTrash), 0, 0);
      bin->BuildingDefID = "trash";
      flow.AddBuilding(std::move(bin));
      auto added = flow.AddConnection(entity::NewConnection("to-" + id, source, id, 1000 + placed, 0, "ore"));
      if (!added) state.SkipWithError(added.error().text.c_str());
    }
    eng.CountAndTick(200);
  }
  state.counters["buildings"] = static_cast<double>(game.buildings);
}

// Run alone in its own process, so that memory freed by earlier runs does
// not hide what the world takes. One tick runs first: a ticking server also
// holds the tick's layout of the world and the buffers a tick fills.
void BM_WorldMemory(benchmark::State& state) {
  for (auto _ : state) {
    const std::size_t before = load::ResidentBytes();
    TickingGame t(static_cast<std::size_t>(state.range(0)));
    t.eng.CountAndTick(200);
    const std::size_t after = load::ResidentBytes();
    state.counters["buildings"] = static_cast<double>(t.game.buildings);
    state.counters["bytes_per_building"] =
        static_cast<double>(after - before) / static_cast<double>(t.game.buildings);
    state.counters["building_record_bytes"] = static_cast<double>(sizeof(entity::Building));
  }
}

}  // namespace

BENCHMARK(BM_Tick)->Arg(10'000)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tick)->Arg(100'000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tick)->Arg(1'000'000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickAfterChange)->Arg(100'000)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickAfterChange)->Arg(1'000'000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldMemory)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace veltra::bench

BENCHMARK_MAIN();
