// A save's copy of the player (Player::Snapshot) for a synthetic game of 1M
// buildings; the part of it that holds each world's workflow lock (the
// objects' copy, Workflow::CopyHeld); and what the save does with the copy
// outside every lock: its conversion into save records.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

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

void BM_SaveCopyUnderLock(benchmark::State& state) {
  const auto worlds = Game().player->GetAllWorlds();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<entity::Workflow::Copy> copies;
    for (const auto& w : worlds) copies.push_back(w->Workflow->PrepareCopy());
    state.ResumeTiming();
    for (std::size_t i = 0; i < worlds.size(); ++i) {
      entity::SteadyReadLock lock(worlds[i]->Workflow->Mu);
      worlds[i]->Workflow->CopyHeld(copies[i]);
    }
    benchmark::DoNotOptimize(copies);
    state.PauseTiming();
    copies.clear();
    state.ResumeTiming();
  }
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
BENCHMARK(BM_SaveCopyUnderLock)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRecords)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace veltra::bench

BENCHMARK_MAIN();
