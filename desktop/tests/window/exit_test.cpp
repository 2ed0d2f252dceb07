// Closing the window, or the interrupt or terminate signal, ends the game
// server through its final save: a building placed just before is in the
// autosave slot afterwards.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <zlib.h>

#include <string>

#include "desktop/tests/window/support/harness.h"

namespace veltra::window_test {
namespace {

namespace json = boost::json;

std::string Gunzip(const fs::path& file) {
  std::string out;
  gzFile gz = gzopen(file.c_str(), "rb");
  if (!gz) return out;
  char buf[65536];
  for (int n; (n = gzread(gz, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  gzclose(gz);
  return out;
}

struct Ending {
  const char* name;
  void (*end)(Session&);
};

class Exit : public testing::TestWithParam<Ending> {};

TEST_P(Exit, KeepsTheLastBuildingInTheAutosave) {
  const fs::path autosave = TempRoot() / "home" / ".config" / "veltra-client" / "saves" / "autosave.sav";
  fs::remove(autosave);  // the test program's home is shared by its cases
  std::string building;
  const int code = RunWindow({}, [&](Session& s) {
    ASSERT_TRUE(s.WaitFor("call('get_sidecar_port').then((r) => r.ok)", 60s));
    const json::value placed = s.Value(R"(
      const port = (await call('get_sidecar_port')).value;
      const ws = new WebSocket(`ws://localhost:${port}/ws`);
      await new Promise((resolve, reject) => { ws.onopen = resolve; ws.onerror = () => reject(new Error('no socket')); });
      let seq = 0;
      const request = (msgId, payload) => new Promise((resolve) => {
        const onMessage = (e) => {
          const packet = JSON.parse(e.data);
          if (packet.msgId !== msgId + 1) return;
          ws.removeEventListener('message', onMessage);
          resolve(packet.payload);
        };
        ws.addEventListener('message', onMessage);
        ws.send(JSON.stringify({ msgId, seq: ++seq, timestamp: Date.now(), payload }));
      });
      const login = await request(1001, { username: 'window-test', scenarioId: 'base' });
      if (login.code !== 0) throw new Error('login: ' + JSON.stringify(login));
      const made = await request(2001, { type: '', buildingId: 'iron_miner', position: { x: 120, y: 80 } });
      if (made.code !== 0) throw new Error('create: ' + JSON.stringify(made));
      return made.buildingId;)");
    ASSERT_TRUE(placed.is_string()) << json::serialize(placed);
    building = std::string(placed.as_string());
    EXPECT_FALSE(fs::exists(autosave)) << "an autosave ran before the close";
    GetParam().end(s);
  });
  EXPECT_EQ(code, 0);
  ASSERT_FALSE(building.empty());
  ASSERT_TRUE(fs::exists(autosave));
  EXPECT_NE(Gunzip(autosave).find("\"" + building + "\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, Exit,
    testing::Values(Ending{"CloseButton", [](Session& s) { s.CloseWindow(); }},
                    Ending{"TerminateSignal",
                           [](Session& s) {
                             kill(getpid(), SIGTERM);
                             s.Pump(1s);  // the signal is taken on the main loop
                           }},
                    Ending{"InterruptSignal",
                           [](Session& s) {
                             kill(getpid(), SIGINT);
                             s.Pump(1s);
                           }}),
    [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltra::window_test
