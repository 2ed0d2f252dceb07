// The game protocol's connection layer as a client sees it, against the real
// server with no request handlers registered: every decodable request shows
// up as a "No handler for msgId:" warning and gets no reply.

#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/http_test_client.h"
#include "tests/support/server_process.h"
#include "tests/support/ws_test_client.h"

namespace veltra::test_support {
namespace {

namespace fs = std::filesystem;

// Checks the WebSocket layer by sending messages and then reading the server's own output, since
// these requests get no reply to look at. One server process is started for the suite and shared
// through static members, while each test opens its own connections to the shared port. The output
// keeps growing across tests, so a test must use message ids no other test sends, or compare
// counts taken before and after. Otherwise a line left by an earlier test could satisfy a later
// check.
class WsProtocolTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto server =
        ServerProcess::Start({.args = {"--data-dir", (fs::path(VELTRA_FIXTURES_DIR) / "spine" / "Data").string()}});
    ASSERT_TRUE(server) << server.error().text;
    server_ = std::move(*server);
    auto port = server_->WaitForPort();
    ASSERT_TRUE(port);
    port_ = *port;
  }
  static void TearDownTestSuite() {
    server_->Signal(SIGTERM);
    // Status 0 is expected only after all tests have run, so a server that died during one of them
    // fails the suite here.
    EXPECT_EQ(server_->WaitForExit(), 0);
    server_.reset();
  }

  // Null comes with a failure already recorded, so callers stop with ASSERT_TRUE before they use
  // the connection.
  static std::unique_ptr<WsTestClient> Open(std::optional<std::string> origin = std::nullopt) {
    auto ws = WsTestClient::Connect({.port = port_, .origin = std::move(origin)});
    EXPECT_TRUE(ws) << ws.error().text;
    return ws ? std::move(*ws) : nullptr;
  }

  // A request the server decodes and routes: shows up as its warning line.
  static bool Handled(std::uint32_t msg_id) {
    return server_->WaitForStdout("No handler for msgId: " + std::to_string(msg_id));
  }

  static std::size_t CountStdout(std::string_view text) {
    std::size_t n = 0;
    // The comparison adds 0 or 1, so this counts lines holding the text, not occurrences within a
    // line.
    for (const auto& l : server_->StdoutLines()) n += l.find(text) != std::string::npos;
    return n;
  }

  static inline std::unique_ptr<ServerProcess> server_;
  static inline std::uint16_t port_ = 0;
};

struct OriginCase {
  std::optional<std::string> origin;
  bool accepted;
};

TEST_F(WsProtocolTest, OriginDecidesTheUpgrade) {
  // The refused hosts catch loose matching: one merely begins with "localhost", another has
  // ".localhost" only in its path. The string "null" is a header value that is sent, unlike
  // nullopt.
  const OriginCase cases[] = {
      {std::nullopt, true},
      {"http://localhost:5173", true},
      {"http://127.0.0.1", true},
      {"https://tauri.localhost", true},
      {"http://localhost.evil.com", false},
      {"http://evil.com/.localhost", false},
      {"https://example.com", false},
      {"null", false},
  };
  for (const auto& c : cases) {
    const std::string label = c.origin.value_or("<absent>");
    auto ws = WsTestClient::Connect({.port = port_, .origin = c.origin});
    if (c.accepted) {
      EXPECT_TRUE(ws) << label << ": " << ws.error().text;
    } else {
      ASSERT_FALSE(ws) << label;
      EXPECT_EQ(ws.error().httpStatus, 403) << label;
    }
  }
  // After the refusals a new connection must still be accepted and its request routed.
  EXPECT_TRUE(server_->WaitForStderr("WebSocket accept error:"));
  auto ws = Open();
  ASSERT_TRUE(ws);
  ASSERT_TRUE(ws->SendText(R"({"msgId":9001})"));
  EXPECT_TRUE(Handled(9001));
}

TEST_F(WsProtocolTest, NonUpgradeRequestToWsIsRefusedAndServingGoesOn) {
  auto answer = HttpRequest(port_, "GET", "/ws");
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_GE(answer->status, 400);
  EXPECT_LT(answer->status, 500);
  auto health = HttpRequest(port_, "GET", "/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
}

TEST_F(WsProtocolTest, NoSubprotocolAndNoCompressionAreNegotiated) {
  // A plain HTTP request exposes the handshake's headers. Both features are offered, so their
  // absence from the 101 answer means the server declined them.
  auto answer = HttpRequest(port_, "GET", "/ws",
                            {{"Connection", "Upgrade"},
                             {"Upgrade", "websocket"},
                             {"Sec-WebSocket-Version", "13"},
                             {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                             {"Sec-WebSocket-Protocol", "veltra"},
                             {"Sec-WebSocket-Extensions", "permessage-deflate; client_max_window_bits"}});
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->status, 101);
  EXPECT_EQ(answer->headers.count("sec-websocket-protocol"), 0u);
  EXPECT_EQ(answer->headers.count("sec-websocket-extensions"), 0u);
}

TEST_F(WsProtocolTest, MessageOfTheLimitIsHandledOneByteMoreCloses1009) {
  const std::string head = R"({"msgId":9101,"payload":{"pad":")";
  const std::string tail = R"("}})";
  // The limit covers the whole message, envelope included: head is 32 bytes and tail 3, which
  // leaves 32733 for the padding.
  const std::string exact = head + std::string(32768 - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(exact.size(), 32768u);
  auto ws = Open();
  ASSERT_TRUE(ws);
  ASSERT_TRUE(ws->SendText(exact));
  EXPECT_TRUE(Handled(9101));

  std::string over = exact;
  // Offset 9 is just past {"msgId": and the new id is equally long, so only the insert below adds
  // a byte. The separate id keeps this message apart from the accepted one.
  over.replace(9, 4, "9102");
  over.insert(head.size(), "x");
  ASSERT_EQ(over.size(), 32769u);
  ASSERT_TRUE(ws->SendText(over));
  // Waiting for the close first means the server has dealt with the message before its output is
  // counted.
  EXPECT_EQ(ws->WaitForClose(), 1009);
  EXPECT_EQ(CountStdout("No handler for msgId: 9102"), 0u);
}

TEST_F(WsProtocolTest, BinaryMessageIsHandledLikeText) {
  auto ws = Open();
  ASSERT_TRUE(ws);
  ASSERT_TRUE(ws->SendBinary(R"({"msgId":9201,"seq":5,"timestamp":1,"payload":{}})"));
  EXPECT_TRUE(Handled(9201));
}

TEST_F(WsProtocolTest, BadEnvelopesAreSkippedAndTheConnectionStays) {
  // The brackets balance, so it is the nesting depth, not the syntax, that gets this payload
  // refused.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // 4294967296 is 2^32, one more than a 32-bit unsigned id can hold, and 1e3 is refused although
  // its value is whole.
  const std::string bad[] = {
      "not json",
      "",
      R"({"msgId":-1})",
      R"({"msgId":1.5})",
      R"({"msgId":1e3})",
      R"({"msgId":"1001"})",
      R"({"msgId":4294967296})",
      R"({"msgId":1001,"seq":-1})",
      R"({"msgId":1001,"timestamp":"now"})",
      R"([1001])",
      R"("1001")",
      R"({"msgId":1001,"payload":)" + deep + "}",
      R"({"msgId":1001)",
  };
  auto ws = Open();
  ASSERT_TRUE(ws);
  const std::size_t before = CountStdout("Invalid packet:");
  for (const auto& text : bad) ASSERT_TRUE(ws->SendText(text)) << text;
  // Sent last on the same connection, this valid request marks the point where the bad ones have
  // been processed. It also shows that key case and unknown fields don't matter.
  ASSERT_TRUE(ws->SendText(R"({"MSGID":9301,"Payload":{"a":1},"extra":true})"));
  EXPECT_TRUE(Handled(9301));
  EXPECT_EQ(CountStdout("Invalid packet:") - before, std::size(bad));
  EXPECT_EQ(ws->Read(200ms).error().text, "timeout");
}

TEST_F(WsProtocolTest, MessageWithoutHandlerIsLoggedAndNotAnswered) {
  auto ws = Open("http://localhost");
  ASSERT_TRUE(ws);
  for (const char* text : {R"({"msgId":2007,"payload":{}})", R"({"msgId":2011})", R"({"msgId":null})"}) {
    ASSERT_TRUE(ws->SendText(text));
  }
  EXPECT_TRUE(Handled(2007));
  EXPECT_TRUE(Handled(2011));
  // The null id is routed as 0.
  EXPECT_TRUE(Handled(0));
  auto reply = ws->Read(300ms);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().text, "timeout");
  ASSERT_TRUE(ws->SendText(R"({"msgId":9401})"));
  EXPECT_TRUE(Handled(9401));
}

TEST_F(WsProtocolTest, RequestsOfOneConnectionAreRoutedInArrivalOrder) {
  auto ws = Open();
  ASSERT_TRUE(ws);
  for (int id = 9500; id < 9520; ++id) ASSERT_TRUE(ws->SendText(R"({"msgId":)" + std::to_string(id) + "}"));
  // The last id's warning is awaited before the output is read, so the earlier ones should be
  // there by then.
  ASSERT_TRUE(Handled(9519));
  std::vector<std::string> order;
  for (const auto& l : server_->StdoutLines()) {
    auto at = l.find("No handler for msgId: 95");
    // 22 is the length of "No handler for msgId: ", so the id's digits remain, such as "9500".
    if (at != std::string::npos) order.push_back(l.substr(at + 22));
  }
  // Must hold before the loop below, which indexes twenty entries.
  ASSERT_EQ(order.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], std::to_string(9500 + i));
}

TEST_F(WsProtocolTest, ClientCloseIsAnsweredWithNormalClosure) {
  auto ws = Open();
  ASSERT_TRUE(ws);
  ws->Close();
  EXPECT_EQ(ws->WaitForClose(), 1000);
  auto again = Open();
  ASSERT_TRUE(again);
}

}  // namespace
}  // namespace veltra::test_support
