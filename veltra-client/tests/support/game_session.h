#pragma once
// One player's game-protocol connection to a running server, for protocol
// tests: requests with their replies, and the pushes that came meanwhile.
//
//   auto game = GameSession::Open(port);
//   ASSERT_TRUE(game) << game.error().text;
//   auto login = (*game)->Ask(1001, R"({"username":"Ann"})");   // reply 1002
//   auto grown = (*game)->WaitFor(4004, [](const json::Object& p) { ... });

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json/json.h"
#include "tests/support/ws_test_client.h"

namespace veltra::test_support {

class GameSession {
 public:
  static Result<std::unique_ptr<GameSession>> Open(std::uint16_t port);

  // Sends {"msgId":msgId,"payload":payload} and returns the payload of the
  // reply msgId + 1; other messages read meanwhile are kept for WaitFor.
  Result<json::Object> Ask(std::uint32_t msgId, std::string_view payload = "{}",
                           std::chrono::milliseconds timeout = 5s);

  // The payload of the first message with msgId that `match` accepts, kept
  // ones first (those passed over are dropped); error "timeout" otherwise.
  Result<json::Object> WaitFor(std::uint32_t msgId, const std::function<bool(const json::Object&)>& match,
                               std::chrono::milliseconds timeout = 5s);

 private:
  struct Message {
    std::uint32_t msgId = 0;
    json::Object payload;
  };
  explicit GameSession(std::unique_ptr<WsTestClient> ws) : ws_(std::move(ws)) {}
  Result<Message> Next(std::chrono::steady_clock::time_point deadline);
  void Keep(Message message);

  std::unique_ptr<WsTestClient> ws_;
  std::deque<Message> kept_;
};

// The text member of a payload, "<absent>" when it is missing or no text.
std::string Text(const json::Object& o, std::string_view key);
// The reply code; 999 when it is missing.
std::int64_t Code(const json::Object& o);

}  // namespace veltra::test_support
