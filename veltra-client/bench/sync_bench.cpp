// Building and encoding the full sync (4002) of synthetic worlds. With
// VELTRA_BENCH_OUT set, each size's document is written there as
// full_sync_<buildings>.json for the JSON.stringify reference.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench/bench_rig.h"
#include "bench/synthetic_world.h"
#include "common/json/json.h"
#include "internal/handler/sync_handler.h"
#include "internal/protocol/conn.h"

namespace veltra::bench {
namespace {

// Keeps the last encoded payload as it is, unparsed.
class KeepingConn : public protocol::Conn {
 public:
  explicit KeepingConn(std::string playerID) : player_id_(std::move(playerID)) {}
  const std::string& PlayerID() const override { return player_id_; }
  void BindPlayer(const std::string& player_id) override { player_id_ = player_id; }
  void SendEncoded(std::uint32_t, std::string payload) override { last = std::move(payload); }

  std::string last;

 private:
  std::string player_id_;
};

void BM_FullSync(benchmark::State& state) {
  auto game = BuildSyntheticGame(static_cast<std::size_t>(state.range(0)));
  auto cfg = config::NewGameConfigManager();
  cfg->Publish(SyntheticGameData());
  BenchRig rig(game.player);
  auto handler = handler::NewSyncHandler(cfg, rig.store, rig.hub, rig.log);
  KeepingConn conn(game.player->ID);
  const json::Value none;
  for (auto _ : state) {
    conn.last.clear();
    handler->HandleRequestFullSync(conn, none);
    if (conn.last.empty()) state.SkipWithError("no full sync sent");
  }
  state.counters["buildings"] = static_cast<double>(game.buildings);
  state.counters["payload_bytes"] = static_cast<double>(conn.last.size());
  if (const char* out = std::getenv("VELTRA_BENCH_OUT")) {
    std::ofstream(std::string(out) + "/full_sync_" + std::to_string(state.range(0)) + ".json") << conn.last;
  }
}

}  // namespace

BENCHMARK(BM_FullSync)->Arg(10'000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullSync)->Arg(100'000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace veltra::bench

BENCHMARK_MAIN();
