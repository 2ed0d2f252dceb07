#pragma once
// A small synchronous WebSocket client for the whole-server tests.
//
//   auto ws = WsTestClient::Connect({.port = port, .origin = "http://localhost"});
//   ASSERT_TRUE(ws) << ws.error().text;        // ws.error().httpStatus on refusal
//   (*ws)->SendText(R"({"msgId":1001,"payload":{}})");
//   auto reply = (*ws)->Read();                 // Result<WsMessage>
//   auto quiet = (*ws)->Read(300ms);            // error "timeout" when nothing came
//
// A background thread keeps one read outstanding, so a Read that times out
// leaves the connection usable; the server's pings are answered by the
// WebSocket layer.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/error.h"

namespace veltra::test_support {

using namespace std::chrono_literals;

struct WsConnectOptions {
  std::uint16_t port = 0;
  std::optional<std::string> origin;  // no Origin header when absent
  std::string target = "/ws";
  // Largest message accepted; 0 keeps the WebSocket layer's limit (16 MiB),
  // which full syncs of large worlds pass.
  std::size_t maxMessageBytes = 0;
};

struct WsConnectFailure {
  int httpStatus = 0;  // the refusing answer's status; 0 when there was none
  std::string text;
};

struct WsMessage {
  std::string data;
  bool text = true;  // false for a binary message
};

class WsTestClient {
 public:
  static std::expected<std::unique_ptr<WsTestClient>, WsConnectFailure> Connect(
      const WsConnectOptions& options);
  ~WsTestClient();
  WsTestClient(const WsTestClient&) = delete;
  WsTestClient& operator=(const WsTestClient&) = delete;

  Result<void> SendText(std::string_view text);
  Result<void> SendBinary(std::string_view data);

  // The next message; error "timeout" when none came in time, "closed"
  // once the connection has ended and every message was taken.
  Result<WsMessage> Read(std::chrono::milliseconds timeout = 5s);

  // Waits until the connection ends; the close code the server sent (0 when
  // it ended without a close frame), or nullopt on timeout.
  std::optional<int> WaitForClose(std::chrono::milliseconds timeout = 5s);

  // Starts the closing handshake from this side.
  void Close();

 private:
  struct Impl;
  explicit WsTestClient(std::unique_ptr<Impl> impl);
  Result<void> Send(std::string_view data, bool text);
  std::unique_ptr<Impl> impl_;
};

}  // namespace veltra::test_support
