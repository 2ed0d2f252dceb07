#pragma once
// The test connection, also recording in which order the handler bound it
// and replied, for the requests that must bind before they reply.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/json.h"
#include "tests/support/fake_conn.h"

namespace veltra::handler::testing {

class RecordingConn : public test_support::FakeConn {
 public:
  // "bind <player id>" or "reply <msg id>", in order.
  std::vector<std::string> events;

  void BindPlayer(const std::string& player_id) override {
    FakeConn::BindPlayer(player_id);
    events.push_back("bind " + player_id);
  }
  void SendEncoded(std::uint32_t msg_id, std::string payload) override {
    FakeConn::SendEncoded(msg_id, std::move(payload));
    events.push_back("reply " + std::to_string(msg_id));
  }

  // The one reply the request got, as an object; fails the test unless
  // exactly one object was sent.
  const json::Object& Only() const {
    static const json::Object empty;
    EXPECT_EQ(sent.size(), 1u);
    if (sent.empty() || !sent.back().payload.is_object()) return empty;
    return sent.back().payload.get_object();
  }
  void Clear() {
    events.clear();
    sent.clear();
  }
};

// A text member of a reply, "<absent>" when missing or not a text.
inline std::string Text(const json::Object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->as_string()) : "<absent>";
}
// A reply's code; a value no handler uses when absent.
inline std::int64_t Code(const json::Object& o) {
  const auto* v = o.if_contains("code");
  return v && v->is_int64() ? v->as_int64() : 999;
}

}  // namespace veltra::handler::testing
