/*
 * Drives the heartbeat handler over a fake connection with an injected tick source and clock, so
 * each reply can be compared as a whole.
 */
#include "internal/handler/heartbeat_handler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "internal/protocol/message_catalogue.h"
#include "tests/support/fake_conn.h"

namespace veltra::handler {
namespace {

using test_support::FakeConn;

TEST(HeartbeatHandlerTest, EchoesTheClientTimeBesideTheServerClockAndTick) {
  std::uint64_t ticks = 41;
  // The tick source counts up before it returns, so the single call turns 41 into the 42 expected
  // below.
  auto h = NewHeartbeatHandler([&] { return ++ticks; }, [] { return std::int64_t{1800000000123}; });
  FakeConn conn;  // unbound: heartbeats need no log-in
  h->HandleHeartbeat(conn, *json::Parse(R"({"clientTime":1799999999000,"other":true})"));
  ASSERT_EQ(conn.sent.size(), 1u);
  EXPECT_EQ(conn.sent[0].id, protocol::HEARTBEAT_RESPONSE);
  EXPECT_EQ(conn.sent[0].payload,
            *json::Parse(R"({"clientTime":1799999999000,"serverTime":1800000000123,"serverTick":42})"));
}

TEST(HeartbeatHandlerTest, UndecodablePayloadsAreInvalidRequests) {
  // A refusal reports neither time nor tick, so no tick source is supplied.
  auto h = NewHeartbeatHandler({}, [] { return std::int64_t{1}; });
  for (const char* payload : {"", R"({"clientTime":"now"})", R"({"clientTime":1.5})", "[]"}) {
    SCOPED_TRACE(payload);
    FakeConn conn;
    // The empty string means no payload: it becomes a default value without being parsed.
    h->HandleHeartbeat(conn, *payload ? *json::Parse(payload) : json::Value{});
    ASSERT_EQ(conn.sent.size(), 1u);
    EXPECT_EQ(conn.sent[0].id, protocol::HEARTBEAT_RESPONSE);
    EXPECT_EQ(*json::Encode(conn.sent[0].payload), R"({"code":-1,"message":"invalid request"})");
  }
}

}  // namespace
}  // namespace veltra::handler
