// Loading a big game: LoadFromSave of 100k buildings beside inflating the
// same file (the floor any load of a gzipped save pays), the load of 1M
// buildings through the protocol (6005, as 继续游戏 does) beside inflating
// that file, and what a loaded factory holds: resident bytes per building
// after a load and one tick, to be set beside tick_bench's BM_WorldMemory
// (a built world of the same size, measured the same way).

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench/bench_rig.h"
#include "common/platform/read_file.h"
#include "internal/engine/tick_engine.h"
#include "internal/savegame/gzip.h"
#include "internal/savegame/manager.h"
#include "internal/store/client_store.h"
#include "tests/support/game_session.h"
#include "tests/support/load/load_connection.h"
#include "tests/support/load/load_world_save.h"
#include "tests/support/load/synthetic_world.h"
#include "tests/support/server_process.h"

namespace veltra::bench {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kSlot = "bench_load";
const fs::path kData = fs::path(VELTRA_FIXTURES_DIR) / "load";

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "load_bench: %s\n", what.c_str());
  std::exit(1);
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string ReadBytes(const fs::path& path) {
  auto bytes = platform::ReadFileIfExists(path);
  if (!bytes || !*bytes) Die("read " + path.string());
  return std::move(**bytes);
}

// Writes the synthetic game into the slot from a child process, so that
// nothing building it allocated is left in this one.
void WriteSaveApart(const fs::path& savesDir, std::size_t buildings) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) Die("fork");
  if (child == 0) _exit(load::WriteWorldSave(savesDir, kSlot, buildings) ? 0 : 1);
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("write save");
}

std::shared_ptr<config::GameConfigManager> SyntheticData() {
  auto cfg = config::NewGameConfigManager();
  cfg->Publish(load::SyntheticGameData());
  return cfg;
}

// A saves folder holding a synthetic game of about that many buildings.
struct SavedGame {
  explicit SavedGame(std::size_t buildings) {
    WriteSaveApart(dir.Path() / "saves", buildings);
    auto mgr = savegame::NewManager(dir.Path() / "saves");
    if (!mgr) Die(mgr.error().text);
    manager = *mgr;
    file = ReadBytes(manager->savePath(kSlot));
  }
  test_support::TempDir dir;
  std::shared_ptr<savegame::Manager> manager;
  std::string file;  // the .sav bytes
};

SavedGame& Saved100k() {
  static SavedGame saved(100'000);
  return saved;
}

// Into a store of its own each time: a player loading from the menu has no
// game to replace, and freeing one is not part of reading the file.
void BM_LoadFromSave(benchmark::State& state) {
  SavedGame& saved = Saved100k();
  std::size_t buildings = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = store::NewClientStore(saved.manager);
    state.ResumeTiming();
    if (auto r = store->LoadFromSave(kSlot); !r) return state.SkipWithError(r.error().text.c_str());
    state.PauseTiming();
    buildings = 0;
    for (const auto& world : store->GetAllPlayers().front()->GetAllWorlds()) buildings += world->Workflow->Buildings.size();
    store.reset();
    state.ResumeTiming();
  }
  state.counters["buildings"] = static_cast<double>(buildings);
  state.counters["file_bytes"] = static_cast<double>(saved.file.size());
}

// Inflating the file alone, its text handed on piece by piece and kept
// nowhere: what any reader of the file pays before it looks at the text.
void BM_InflateSave(benchmark::State& state) {
  SavedGame& saved = Saved100k();
  std::size_t text = 0;
  for (auto _ : state) {
    text = 0;
    auto read = savegame::GunzipEach(saved.file, savegame::kMaxDecompressedBytes, [&text](std::string_view piece) {
      benchmark::DoNotOptimize(piece.data());
      text += piece.size();
      return true;
    });
    if (!read) return state.SkipWithError(read.error().text.c_str());
  }
  state.counters["json_bytes"] = static_cast<double>(text);
}

// Run alone in its own process, as BM_WorldMemory is: the save is loaded on
// a thread of its own (the server loads on the asking connection's task),
// then one tick runs, and the growth of this process is counted.
void BM_LoadedWorldMemory(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    test_support::TempDir dir;
    WriteSaveApart(dir.Path() / "saves", size);
    auto mgr = savegame::NewManager(dir.Path() / "saves");
    if (!mgr) return state.SkipWithError(mgr.error().text.c_str());
    auto cfg = SyntheticData();

    const std::size_t before = load::ResidentBytes();
    auto store = store::NewClientStore(*mgr);
    Result<void> loaded;
    std::thread([&] { loaded = store->LoadFromSave(kSlot); }).join();
    if (!loaded) return state.SkipWithError(loaded.error().text.c_str());
    auto player = store->GetAllPlayers().front();
    std::size_t buildings = 0;
    for (const auto& world : player->GetAllWorlds()) buildings += world->Workflow->Buildings.size();
    BenchRig rig(player);
    engine::TickEngine eng(cfg, rig.store, rig.hub, rig.log);
    eng.CountAndTick(200);
    const std::size_t after = load::ResidentBytes();
    state.counters["buildings"] = static_cast<double>(buildings);
    state.counters["bytes_per_building"] = static_cast<double>(after - before) / static_cast<double>(buildings);
  }
}

std::size_t ProcessResidentBytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/statm");
  std::size_t size = 0, resident = 0;
  if (!(in >> size >> resident)) return 0;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The real server, an idle connection, then 6005 of the slot: the time to
// the reply, and the server's growth once the loaded world has ticked for a
// second (its pushes read meanwhile, as the page reads them).
void BM_LoadThroughProtocol(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    auto server = test_support::ServerProcess::Start(
        {.args = {"--data-dir", (kData / "Data").string(), "--mods-dir", (kData / "Mods").string()}});
    if (!server) return state.SkipWithError(server.error().text.c_str());
    auto port = (*server)->WaitForPort(60s);
    if (!port) return state.SkipWithError("no port");
    const fs::path saves = (*server)->Home() / ".config" / "veltra-client" / "saves";
    if (!load::WriteWorldSave(saves, kSlot, size)) return state.SkipWithError("write save");
    const std::string file = ReadBytes(saves / (std::string(kSlot) + ".sav"));
    auto conn = load::LoadConnection::Open(*port);
    if (!conn) return state.SkipWithError(conn.error().text.c_str());
    if (!(*conn)->Ask(8001)) return state.SkipWithError("settings");

    const std::size_t before = ProcessResidentBytes((*server)->Pid());
    const auto start = Clock::now();
    auto reply = (*conn)->Ask(6005, R"({"saveId":")" + std::string(kSlot) + R"("})", 300s);
    const double loadMs = MsSince(start);
    if (!reply || test_support::Code(*reply) != 0) return state.SkipWithError("load failed");
    const auto ticking = Clock::now();
    while (Clock::now() - ticking < 1s) {
      std::this_thread::sleep_for(100ms);
      if (!(*conn)->Ask(8001)) return state.SkipWithError("settings after the load");
    }
    const std::size_t after = ProcessResidentBytes((*server)->Pid());
    (*server)->Signal(SIGTERM);
    (void)(*server)->WaitForExit(300s);

    double inflateMs = 0;
    for (int i = 0; i < 3; ++i) {
      const auto unzip = Clock::now();
      auto read = savegame::GunzipEach(file, savegame::kMaxDecompressedBytes, [](std::string_view piece) {
        benchmark::DoNotOptimize(piece.data());
        return true;
      });
      if (!read) return state.SkipWithError(read.error().text.c_str());
      const double ms = MsSince(unzip);
      inflateMs = i == 0 ? ms : std::min(inflateMs, ms);
    }
    state.counters["buildings"] = static_cast<double>(size);
    state.counters["load_ms"] = loadMs;
    state.counters["inflate_ms"] = inflateMs;
    state.counters["bytes_per_building"] = static_cast<double>(after - before) / static_cast<double>(size);
  }
}

}  // namespace

BENCHMARK(BM_LoadFromSave)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateSave)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadedWorldMemory)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadThroughProtocol)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace veltra::bench

BENCHMARK_MAIN();
