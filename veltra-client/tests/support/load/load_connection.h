#pragma once
// One game connection of the load generator: a request and its reply, with
// the pushes that come meanwhile counted and dropped (a load run would
// otherwise keep every building-state push of a large world).
//
//   auto conn = LoadConnection::Open(port);
//   auto reply = (*conn)->Ask(2015, R"({"buildingId":"b1_smelt"})");  // payload of 2016

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json/json.h"
#include "tests/support/ws_test_client.h"

namespace veltra::load {

using namespace std::chrono_literals;

class LoadConnection {
 public:
  static Result<std::unique_ptr<LoadConnection>> Open(std::uint16_t port);

  // Sends {"msgId":msgId,"payload":payload} and returns the payload of the
  // reply msgId + 1: error "timeout" when none came in time, "closed" when
  // the connection ended.
  Result<json::Object> Ask(std::uint32_t msgId, std::string_view payload = "{}",
                           std::chrono::milliseconds timeout = 30s);
  // As Ask, but the reply's whole message as it came, unparsed.
  Result<std::string> AskText(std::uint32_t msgId, std::string_view payload = "{}",
                              std::chrono::milliseconds timeout = 30s);

  // Pushes (and stray messages) read so far.
  std::uint64_t Pushes() const { return pushes_; }

 private:
  explicit LoadConnection(std::unique_ptr<test_support::WsTestClient> ws) : ws_(std::move(ws)) {}

  std::unique_ptr<test_support::WsTestClient> ws_;
  std::uint64_t pushes_ = 0;
};

// The msgId of a server message without parsing the rest: the server writes
// it as the first member. Nullopt when the text does not start that way.
std::optional<std::uint32_t> LeadingMsgId(std::string_view message);

}  // namespace veltra::load
