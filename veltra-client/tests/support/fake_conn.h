#pragma once
// A connection for handler tests: it keeps every reply, parsed, in the order
// the handler sent them.
//
//   test_support::FakeConn client("p1");        // bound to player p1
//   handler.HandleSwitchWorld(client, payload);
//   EXPECT_EQ(client.Last().id, protocol::SWITCH_WORLD_RESPONSE);
//   EXPECT_EQ(client.LastText("message"), "ok");

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json/json.h"
#include "internal/protocol/conn.h"

namespace veltra::test_support {

struct SentMessage {
  std::uint32_t id = 0;
  json::Value payload;
};

class FakeConn : public protocol::Conn {
 public:
  explicit FakeConn(std::string playerID = "") : playerID_(std::move(playerID)) {}

  const std::string& PlayerID() const override { return playerID_; }
  void BindPlayer(const std::string& player_id) override { playerID_ = player_id; }
  void SendEncoded(std::uint32_t msg_id, std::string payload) override {
    auto parsed = json::Parse(payload);
    EXPECT_TRUE(parsed) << "reply " << msg_id << " is not JSON: " << payload;
    sent.push_back({msg_id, parsed ? std::move(*parsed) : json::Value()});
  }

  // The last reply; fails the test when none was sent.
  const SentMessage& Last() const {
    static const SentMessage none;
    EXPECT_FALSE(sent.empty()) << "no reply sent";
    return sent.empty() ? none : sent.back();
  }
  // A text member of the last reply, empty when absent or not a text.
  std::string LastText(std::string_view key) const {
    const auto& v = Last().payload;
    if (!v.is_object()) return {};
    const auto* m = v.as_object().if_contains(key);
    return m && m->is_string() ? std::string(m->as_string()) : std::string();
  }
  // The last reply's code; a value no handler uses when absent.
  std::int64_t LastCode() const {
    const auto& v = Last().payload;
    if (!v.is_object()) return 999;
    const auto* m = v.as_object().if_contains("code");
    return m && m->is_int64() ? m->as_int64() : 999;
  }

  std::vector<SentMessage> sent;

 private:
  std::string playerID_;
};

}  // namespace veltra::test_support
