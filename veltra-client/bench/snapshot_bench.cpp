// The part of a save that holds the game's locks, the copy of the player
// (Player::Snapshot), for a synthetic game of 1M buildings, beside what the
// save does with that copy outside every lock: its conversion into save
// records.

#include <benchmark/benchmark.h>

#include <memory>

#include "internal/store/save_mapping.h"
#include "tests/support/load/synthetic_world.h"

namespace veltra::bench {
namespace {

load::SyntheticGame& Game() {
  static load::SyntheticGame game = load::BuildSyntheticGame(1'000'000);
  return game;
}

void BM_SaveSnapshot(benchmark::State& state) {
  for (auto _ : state) {
    auto copy = Game().player->Snapshot();
    benchmark::DoNotOptimize(copy);
    state.PauseTiming();
    copy.reset();  // freeing it is not the lock's time
    state.ResumeTiming();
  }
  state.counters["buildings"] = static_cast<double>(Game().buildings);
}

void BM_SaveRecords(benchmark::State& state) {
  auto copy = Game().player->Snapshot();
  for (auto _ : state) {
    auto data = store::buildSavegameData(*copy);
    benchmark::DoNotOptimize(data);
    state.PauseTiming();
    data = {};
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_SaveSnapshot)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRecords)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace veltra::bench

BENCHMARK_MAIN();
