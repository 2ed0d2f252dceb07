// The full sync's bytes for a fixed game, against fixtures/codec. Lists that
// come from hash-map walks have no defined order, so those (and only those)
// are put in byte order on both sides before the texts are compared.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "internal/config/game_config_manager.h"
#include "internal/handler/sync_handler.h"
#include "internal/protocol/conn.h"
#include "internal/protocol/message_catalogue.h"
#include "internal/store/client_store.h"
#include "tests/support/handler/captured_log.h"
#include "tests/support/store/golden_world.h"

namespace veltra::handler::testing {
namespace {

// Keeps each payload as it was encoded.
class RawConn : public protocol::Conn {
 public:
  explicit RawConn(std::string playerID) : playerID_(std::move(playerID)) {}
  const std::string& PlayerID() const override { return playerID_; }
  void BindPlayer(const std::string& player_id) override { playerID_ = player_id; }
  void SendEncoded(std::uint32_t msg_id, std::string payload) override { sent.push_back({msg_id, std::move(payload)}); }

  std::vector<std::pair<std::uint32_t, std::string>> sent;

 private:
  std::string playerID_;
};

// End of the compact JSON value that starts at i.
std::size_t SkipValue(std::string_view s, std::size_t i) {
  int depth = 0;
  bool inString = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') {
        inString = false;
        if (depth == 0) return i + 1;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth == 0) return i;
      if (--depth == 0) return i + 1;
    } else if (c == ',' && depth == 0) {
      return i;
    }
  }
  return i;
}

// Start of the value of `key` in the object that starts at i; npos if absent.
std::size_t MemberValue(std::string_view s, std::size_t i, std::string_view key) {
  const std::string quoted = "\"" + std::string(key) + "\":";
  ++i;  // '{'
  while (i < s.size() && s[i] != '}') {
    const std::size_t keyEnd = SkipValue(s, i);
    const std::size_t value = keyEnd + 1;  // past ':'
    if (s.substr(i, value - i) == quoted) return value;
    i = SkipValue(s, value);
    if (s[i] == ',') ++i;
  }
  return std::string_view::npos;
}

// Puts the elements of the array that starts at i in byte order.
void SortArray(std::string& s, std::size_t i) {
  ASSERT_EQ(s[i], '[');
  std::vector<std::string> items;
  std::size_t p = i + 1;
  while (s[p] != ']') {
    const std::size_t end = SkipValue(s, p);
    items.push_back(s.substr(p, end - p));
    p = s[end] == ',' ? end + 1 : end;
  }
  std::sort(items.begin(), items.end());
  std::string joined = "[";
  for (std::size_t k = 0; k < items.size(); ++k) joined += (k ? "," : "") + items[k];
  s.replace(i, p + 1 - i, joined + "]");
}

std::string Canonical(std::string s) {
  for (const char* key : {"buildings", "connections", "inventory", "unlockedTechs", "worlds"}) {
    const std::size_t at = MemberValue(s, 0, key);
    EXPECT_NE(at, std::string::npos) << key;
    if (at != std::string::npos) SortArray(s, at);
  }
  const std::size_t cfg = MemberValue(s, 0, "gameConfig");
  EXPECT_NE(cfg, std::string::npos);
  for (const char* key : {"resources", "recipes", "buildings", "techs"}) {
    if (cfg == std::string::npos) break;
    const std::size_t at = MemberValue(s, cfg, key);
    EXPECT_NE(at, std::string::npos) << "gameConfig." << key;
    if (at != std::string::npos) SortArray(s, at);
  }
  return s;
}

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(VELTRA_FIXTURES_DIR) + "/codec/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SyncHandlerGolden, FullSyncBytesOfAFixedGame) {
  auto cfg = config::NewGameConfigManager();
  ASSERT_TRUE(cfg->LoadScenario({std::string(VELTRA_FIXTURES_DIR) + "/sync"}));
  auto store = store::NewClientStore(nullptr);
  store->SavePlayer(store::testing::BuildGoldenPlayer());
  CapturedLog log;
  auto handler = NewSyncHandler(cfg, store, log.log);

  // Twice: a second reply of the same state is the same bytes.
  for (int round = 0; round < 2; ++round) {
    RawConn client("p1");
    handler->HandleRequestFullSync(client, nullptr);
    ASSERT_EQ(client.sent.size(), 1u);
    EXPECT_EQ(client.sent[0].first, protocol::FULL_SYNC_RESPONSE);
    const std::string want = ReadFixture("full_sync.json");
    ASSERT_FALSE(want.empty()) << "fixture codec/full_sync.json missing";
    const std::string got = Canonical(client.sent[0].second);
    if (got != Canonical(want)) {
      const std::string path = ::testing::TempDir() + "full_sync.json";
      std::ofstream(path, std::ios::binary) << client.sent[0].second;
      ADD_FAILURE() << "the full sync changed; its new bytes are in " << path;
    }
  }
}

}  // namespace
}  // namespace veltra::handler::testing
