// Building and encoding the full sync (4002) of synthetic worlds, and the
// plain serializer on the same document as a floor. With
// VELTRA_BENCH_OUT set, each size's document is written there as
// full_sync_<buildings>.json for the JSON.stringify reference.

#include <benchmark/benchmark.h>
#include <boost/json/serialize.hpp>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench/bench_rig.h"
#include "common/json/json.h"
#include "internal/handler/sync_handler.h"
#include "internal/protocol/conn.h"
#include "tests/support/load/synthetic_world.h"

namespace veltra::bench {
namespace {

// Keeps the last encoded payload as it is, unparsed.
class KeepingConn : public protocol::Conn {
 public:
  explicit KeepingConn(std::string playerID) : playerID_(std::move(playerID)) {}
  const std::string& PlayerID() const override { return playerID_; }
  void BindPlayer(const std::string& player_id) override { playerID_ = player_id; }
  void SendEncoded(std::uint32_t, std::string payload) override { last = std::move(payload); }

  std::string last;

 private:
  std::string playerID_;
};

// A synthetic game of about `buildings` buildings behind a sync handler,
// and a connection bound to its player.
struct SyncRig {
  explicit SyncRig(std::size_t buildings)
      : game(load::BuildSyntheticGame(buildings)), cfg(config::NewGameConfigManager()), rig(game.player),
        conn(game.player->ID) {
    cfg->Publish(load::SyntheticGameData());
    handler = handler::NewSyncHandler(cfg, rig.store, rig.log);
  }
  // The encoded reply; empty when none was sent.
  const std::string& Sync() {
    conn.last.clear();
    handler->HandleRequestFullSync(conn, none);
    return conn.last;
  }

  load::SyntheticGame game;
  std::shared_ptr<config::GameConfigManager> cfg;
  BenchRig rig;
  KeepingConn conn;
  std::shared_ptr<handler::SyncHandler> handler;
  const json::Value none;
};

void BM_FullSync(benchmark::State& state) {
  SyncRig s(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    if (s.Sync().empty()) state.SkipWithError("no full sync sent");
  }
  state.counters["buildings"] = static_cast<double>(s.game.buildings);
  state.counters["payload_bytes"] = static_cast<double>(s.conn.last.size());
  if (const char* out = std::getenv("VELTRA_BENCH_OUT")) {
    std::ofstream(std::string(out) + "/full_sync_" + std::to_string(state.range(0)) + ".json") << s.conn.last;
  }
}

// The floor for the encode: Boost.JSON's own serializer writing the parsed
// 4002 document, with no records, locks or copies in the way.
void BM_RawDomEncode(benchmark::State& state) {
  SyncRig s(static_cast<std::size_t>(state.range(0)));
  auto dom = json::Parse(s.Sync());
  if (!dom) {
    state.SkipWithError("the full sync is not JSON");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = boost::json::serialize(*dom);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["buildings"] = static_cast<double>(s.game.buildings);
  state.counters["payload_bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(BM_FullSync)->Arg(10'000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullSync)->Arg(100'000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDomEncode)->Arg(10'000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDomEncode)->Arg(100'000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace veltra::bench

BENCHMARK_MAIN();
