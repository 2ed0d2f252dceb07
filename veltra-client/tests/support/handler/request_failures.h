#pragma once
// Failure tables for request handlers: each row is sent on its own
// connection and must be answered once, with code -1 and the row's text.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/json/json.h"
#include "internal/domain/entity/player.h"
#include "tests/support/fake_conn.h"

namespace veltra::handler::testing {

struct RequestFailure {
  std::string name;
  json::Value payload;
  std::string player;  // the connection's player id; empty: unbound
  bool dropWorld;      // ask while the player's current world is missing
  std::string want;
};

// send(client, payload) hands the request to the handler under test.
template <class Send>
void ExpectFailures(entity::Player& player, std::uint32_t replyID, const std::vector<RequestFailure>& cases,
                    Send send) {
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    std::string current;
    if (tc.dropWorld) {
      auto lock = player.WriteLock();
      current = player.CurrentWorldID;
      player.CurrentWorldID = "gone";
    }
    test_support::FakeConn client(tc.player);
    send(client, tc.payload);
    if (tc.dropWorld) {
      auto lock = player.WriteLock();
      player.CurrentWorldID = current;
    }
    ASSERT_EQ(client.sent.size(), 1u);
    EXPECT_EQ(client.Last().id, replyID);
    EXPECT_EQ(client.LastCode(), -1);
    EXPECT_EQ(client.LastText("message"), tc.want);
  }
}

}  // namespace veltra::handler::testing
