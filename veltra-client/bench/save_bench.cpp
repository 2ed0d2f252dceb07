// Saving and loading a 100k-building game, beside zlib at level 9 on the
// same JSON bytes: the floor any gzipped save must pay.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/json/json.h"
#include "internal/savegame/codec.h"
#include "internal/savegame/manager.h"
#include "internal/store/client_store.h"
#include "internal/store/repair_player.h"
#include "internal/store/save_mapping.h"
#include "tests/support/load/synthetic_world.h"
#include "tests/support/server_process.h"

namespace veltra::bench {
namespace {

constexpr std::size_t kBuildings = 100'000;
constexpr const char* kSlot = "bench";

// Ends the whole process with status 1: without the rig or its encoded bytes there would be
// nothing to measure.
[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "save_bench: %s\n", what.c_str());
  std::exit(1);
}

// Built once: the saved record, its JSON bytes and a store over a saves folder.
struct SaveRig {
  // The steps build on each other: the store needs the manager, the snapshot needs the player put
  // in by SavePlayer, and the JSON and the save file both come from that one snapshot. The file
  // written here lets the load benchmark run even when the write benchmark is filtered out.
  SaveRig() {
    auto mgr = savegame::NewManager(dir.Path() / "saves");
    if (!mgr) Die(mgr.error().text);
    manager = *mgr;
    store = store::NewClientStore(manager);
    auto game = load::BuildSyntheticGame(kBuildings);
    // The generator's own count is kept because it only aims at the number asked for.
    buildings = game.buildings;
    store->SavePlayer(game.player);
    auto snapshot = store->SnapshotForSave();
    if (!snapshot) Die(snapshot.error().text);
    data = std::move(*snapshot);
    auto encoded = json::Encode(data);
    if (!encoded) Die(encoded.error().text);
    jsonBytes = std::move(*encoded);
    if (auto w = manager->WriteSave(kSlot, "Bench", data, 0); !w) Die(w.error().text);
    compressed = Compress(jsonBytes);
  }

  static std::string Compress(const std::string& in) {
    // compressBound gives the worst-case length, so the buffer cannot be too small. `size` goes in
    // as the capacity and comes back as the bytes written, to which the string is then cut.
    uLongf size = compressBound(in.size());
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()), in.size(),
                  9) != Z_OK)
      Die("zlib compress failed");
    out.resize(size);
    return out;
  }

  // Declared first, so it is destroyed last and outlives the manager and store that work in its
  // folder.
  test_support::TempDir dir;
  std::shared_ptr<savegame::Manager> manager;
  std::shared_ptr<store::ClientStore> store;
  savegame::SavegameData data;
  std::string jsonBytes;
  std::string compressed;
  std::size_t buildings = 0;
};

SaveRig& Rig() {
  // Built on the first call and then shared by the benchmarks, so they must leave its record and
  // bytes unchanged.
  static SaveRig rig;
  return rig;
}

void Describe(benchmark::State& state) {
  state.counters["buildings"] = static_cast<double>(Rig().buildings);
  state.counters["json_bytes"] = static_cast<double>(Rig().jsonBytes.size());
}

void BM_WriteSave(benchmark::State& state) {
  SaveRig& rig = Rig();
  for (auto _ : state) {
    if (auto w = rig.manager->WriteSave(kSlot, "Bench", rig.data, 0); !w) state.SkipWithError(w.error().text.c_str());
  }
  Describe(state);
  // Read after the loop, outside the timing. Set against json_bytes, it shows how far the file
  // shrinks the JSON.
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(rig.manager->savePath(kSlot)));
}

void BM_LoadFromSave(benchmark::State& state) {
  SaveRig& rig = Rig();
  for (auto _ : state) {
    // The rig has already put a player in the store, so the first load replaces one just as the
    // later loads do.
    if (auto r = rig.store->LoadFromSave(kSlot); !r) state.SkipWithError(r.error().text.c_str());
  }
  Describe(state);
}

void BM_ZlibCompress9(benchmark::State& state) {
  SaveRig& rig = Rig();
  // The time includes allocating and zero-filling the output buffer, which Compress does on each
  // call.
  for (auto _ : state) benchmark::DoNotOptimize(SaveRig::Compress(rig.jsonBytes));
  Describe(state);
}

void BM_ZlibUncompress(benchmark::State& state) {
  SaveRig& rig = Rig();
  // The zlib stream does not tell its unpacked length, so the buffer takes the known JSON size.
  // Allocating it once keeps that cost out of the loop.
  std::string out(rig.jsonBytes.size(), '\0');
  for (auto _ : state) {
    // Set again on each pass because uncompress overwrites it with the number of bytes it wrote.
    uLongf size = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(rig.compressed.data()),
                   rig.compressed.size()) != Z_OK)
      state.SkipWithError("zlib uncompress failed");
    benchmark::DoNotOptimize(out.data());
  }
  Describe(state);
}

// The load's steps one by one, to show where its time goes: the file's
// bytes to the record (gunzip and JSON), the JSON text alone to the record,
// the record to the world model (with its repair), the repair alone, and
// freeing the player the load replaces.
template <class DecodeFn>
void DecodeSteps(benchmark::State& state, DecodeFn decode) {
  for (auto _ : state) {
    auto data = decode();
    if (!data) state.SkipWithError(data.error().text.c_str());
    state.PauseTiming();
    // Frees the decoded record while the clock is stopped, so only the decoding counts.
    data = {};
    state.ResumeTiming();
  }
}

void BM_LoadStepDecodeFile(benchmark::State& state) {
  // Encoded once before the timing; the lambda can hold it by reference because DecodeSteps
  // finishes before this function returns.
  auto file = savegame::Encode(Rig().data);
  if (!file) Die(file.error().text);
  DecodeSteps(state, [&] { return savegame::Decode(*file); });
}

void BM_LoadStepDecodeJson(benchmark::State& state) {
  DecodeSteps(state, [] { return json::Decode<savegame::SavegameData>(std::string_view(Rig().jsonBytes)); });
}

void BM_LoadStepRestore(benchmark::State& state) {
  SaveRig& rig = Rig();
  for (auto _ : state) {
    state.PauseTiming();
    // The restore consumes its argument, so it gets a copy made off the clock, and the rig's
    // record stays whole for the next pass.
    auto record = rig.data.Player;
    state.ResumeTiming();
    auto player = store::restorePlayer(std::move(record));
    state.PauseTiming();
    player.reset();
    state.ResumeTiming();
  }
}

void BM_LoadStepRepair(benchmark::State& state) {
  SaveRig& rig = Rig();
  // This restore already includes a repair, so the loop times repeated passes over one player that
  // has been repaired before.
  auto player = store::restorePlayer(rig.data.Player);
  for (auto _ : state) store::RepairPlayer(*player);
}

void BM_LoadStepFreePlayer(benchmark::State& state) {
  SaveRig& rig = Rig();
  for (auto _ : state) {
    state.PauseTiming();
    // The reverse of BM_LoadStepRestore: building the player is off the clock and only the reset
    // is timed. Each pass needs a new player, since the reset gives up the last one.
    auto player = store::restorePlayer(rig.data.Player);
    state.ResumeTiming();
    player.reset();
  }
}

}  // namespace

// The count is fixed at five, so the library does not search for one by repeating these long runs.
// Each save or load is registered next to its zlib counterpart, which puts the two together in the
// report.
BENCHMARK(BM_WriteSave)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompress9)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromSave)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompress)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStepDecodeFile)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStepDecodeJson)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStepRestore)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStepRepair)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStepFreePlayer)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace veltra::bench

BENCHMARK_MAIN();
