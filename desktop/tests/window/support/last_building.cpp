/*
 * Places a building through a WebSocket opened in the page, ends the program with the caller's
 * action and looks for the building's id in the autosave. No autosave may exist before the end, so
 * the one found afterwards was written on the way out. The file is read only after RunWindow has
 * returned.
 */
#include "desktop/tests/window/support/last_building.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace veltra::window_test {
namespace {

namespace json = boost::json;

std::string Gunzip(const fs::path& file) {
  std::string out;
  gzFile gz = gzopen(file.c_str(), "rb");
  if (!gz) return out;
  char buf[65536];
  // A read error (-1) ends the loop like the end of the data (0), keeping the text so far. A file
  // that cannot be opened gives an empty string, so the search for the id fails.
  for (int n; (n = gzread(gz, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  gzclose(gz);
  return out;
}

}  // namespace

void ExpectLastBuildingKept(const std::function<void(Session&)>& end) {
  const fs::path autosave = TempRoot() / "home" / ".config" / "veltra-client" / "saves" / "autosave.sav";
  std::string building;
  const int code = RunWindow({}, [&](Session& s) {
    // A failed assertion leaves only the lambda; building then stays empty, which stops the outer
    // function below.
    ASSERT_TRUE(s.WaitForAnswer("call('get_sidecar_port').then((r) => r.ok)", 60s));
    // A reply carries the request's msgId plus one: 1001 is answered by 1002, 2001 by 2002. Other
    // packets are passed over.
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
    end(s);
  });
  EXPECT_EQ(code, 0);
  ASSERT_FALSE(building.empty());
  ASSERT_TRUE(fs::exists(autosave));
  // With the quotes, an id such as "b1" is not found inside "b12".
  EXPECT_NE(Gunzip(autosave).find("\"" + building + "\""), std::string::npos);
}

}  // namespace veltra::window_test
