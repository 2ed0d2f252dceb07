// Building and encoding the full sync (4002) of synthetic worlds, and the
// plain serializer on the same document as a floor; and the full sync asked
// of the real server through the protocol while such a world ticks, beside
// the encode and the parse of that same reply in the same run. With
// VELTRA_BENCH_OUT set, each size's document is written there as
// full_sync_<buildings>.json for the JSON.stringify reference.

#include <benchmark/benchmark.h>
#include <boost/json/serialize.hpp>

#include <cstdlib>
#include <fstream>
#include <random>
#include <memory>
#include <string>

#include "bench/bench_rig.h"
#include "bench/world_server.h"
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

// A 4001 sent on the connection that takes the world's state pushes, as the
// page's is, to its 4002 fully read, at random moments of the tick period.
// Beside it: the handler's encode of that world (one tick later) and the
// parse of the reply as it arrived.
void BM_FullSyncThroughProtocol(benchmark::State& state) {
  const auto buildings = static_cast<std::size_t>(state.range(0));
  auto server = StartWorldServer(buildings);
  if (!server) {
    state.SkipWithError(server.error().text.c_str());
    return;
  }
  std::mt19937 random(27);
  std::uniform_int_distribution<int> pauseMs(0, 200);
  std::vector<double> replyMs;
  std::vector<double> parseMs;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
    const auto start = Clock::now();
    auto reply = server->loader->AskText(4001);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!reply) {
      state.SkipWithError(("full sync: " + reply.error().text).c_str());
      break;
    }
    state.SetIterationTime(ms / 1e3);
    replyMs.push_back(ms);
    bytes = reply->size();
    const auto parseStart = Clock::now();
    auto parsed = json::Parse(*reply);
    parseMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - parseStart).count());
    if (!parsed) state.SkipWithError("the full sync is not JSON");
  }
  server->Stop();
  SyncRig encode(buildings);
  std::vector<double> encodeMs;
  for (int i = 0; i < 10; ++i) {
    const auto start = Clock::now();
    if (encode.Sync().empty()) state.SkipWithError("no full sync sent");
    encodeMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  state.counters["p50_ms"] = Percentile(replyMs, 0.5);
  state.counters["p95_ms"] = Percentile(replyMs, 0.95);
  state.counters["parse_ms"] = Mean(parseMs);
  state.counters["encode_ms"] = Mean(encodeMs);
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(BM_FullSyncThroughProtocol)->Arg(10'000)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullSync)->Arg(10'000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullSync)->Arg(100'000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDomEncode)->Arg(10'000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDomEncode)->Arg(100'000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace veltra::bench

BENCHMARK_MAIN();
