// The full sync against the real server on the shipped game data: nothing
// for a connection that has not logged in, a fresh game's picture, and a
// placed building showing up in the next sync.

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "common/json/json.h"
#include "tests/support/game_session.h"
#include "tests/support/server_fixture.h"

namespace veltra::test_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kResources = fs::path(VELTRA_SOURCE_DIR) / "resources";

class SyncProtocolTest : public ServerFixture {
 protected:
  void SetUp() override { StartOn(kResources); }
};

TEST_F(SyncProtocolTest, NoAnswerBeforeLogIn) {
  auto reply = game_->Ask(4001, "{}", 500ms);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().text, "reply to 4001: timeout");
  // The connection stays open: after a log-in the same request is answered.
  ASSERT_EQ(Code(Ask(1001, R"({"username":"Ann"})")), 0);
  EXPECT_TRUE(Ask(4001).contains("gameConfig"));
}

TEST_F(SyncProtocolTest, FreshGameThenAPlacedBuilding) {
  ASSERT_EQ(Code(Ask(1001, R"({"username":"Ann"})")), 0);

  json::Object sync = Ask(4001);
  EXPECT_EQ(sync.at("buildings"), json::Array{});
  EXPECT_EQ(sync.at("connections"), json::Array{});
  EXPECT_EQ(sync.at("unlockedTechs"), json::Array{});
  EXPECT_EQ(sync.at("serverTick"), 0);
  EXPECT_EQ(sync.at("currentWorldId"), sync.at("rootWorldId"));
  ASSERT_EQ(sync.at("worlds").as_array().size(), 1u);
  EXPECT_EQ(sync.at("worlds").as_array()[0].at("name"), "主世界");
  // The shipped warehouse "仓库" sets the storage capacity.
  EXPECT_EQ(sync.at("storageCapacity"), 200);
  EXPECT_FALSE(sync.contains("activeResearch"));
  const auto& snapshot = sync.at("gameConfig").as_object();
  for (const char* list : {"resources", "recipes", "buildings", "techs"}) {
    EXPECT_FALSE(snapshot.at(list).as_array().empty()) << list;
  }
  EXPECT_TRUE(server_->WaitForStdout("Full sync sent to player:"));

  auto placed = Ask(2001, R"({"buildingId":"iron_miner","position":{"x":10,"y":20}})");
  ASSERT_EQ(Code(placed), 0) << Text(placed, "message");
  sync = Ask(4001);
  ASSERT_EQ(sync.at("buildings").as_array().size(), 1u);
  const auto& b = sync.at("buildings").as_array()[0].as_object();
  EXPECT_EQ(b.at("id"), Text(placed, "buildingId").c_str());
  EXPECT_EQ(b.at("buildingDefId"), "iron_miner");
  EXPECT_EQ(b.at("position"), (json::Object{{"x", 10}, {"y", 20}}));
  EXPECT_EQ(b.at("level"), 1);
  EXPECT_EQ(b.at("outputCapacity"), (json::Object{{"iron_ore", 6}}));
  EXPECT_FALSE(b.contains("inputCapacity"));  // the miner lists no inputs
}

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// One frame as it came off the wire: its header's FIN bit, opcode and data.
struct Frame {
  bool fin = false;
  int opcode = 0;
  std::string data;
};

Frame ReadFrame(tcp::socket& s, asio::streambuf& pending) {
  auto take = [&](std::size_t n) {
    if (pending.size() < n) asio::read(s, pending, asio::transfer_at_least(n - pending.size()));
    std::string out(asio::buffers_begin(pending.data()), asio::buffers_begin(pending.data()) + n);
    pending.consume(n);
    return out;
  };
  const std::string head = take(2);
  Frame f{.fin = (head[0] & 0x80) != 0, .opcode = head[0] & 0x0f};
  std::uint64_t length = static_cast<unsigned char>(head[1]) & 0x7f;
  if (length >= 126) {
    const std::string ext = take(length == 126 ? 2 : 8);
    length = 0;
    for (char c : ext) length = (length << 8) | static_cast<unsigned char>(c);
  }
  f.data = take(length);
  return f;
}

void SendMaskedText(tcp::socket& s, const std::string& text) {
  std::string frame{static_cast<char>(0x81), static_cast<char>(0x80 | text.size())};
  frame += std::string(4, '\0');  // a zero mask leaves the data as it is
  frame += text;
  asio::write(s, asio::buffer(frame));
}

// A browser reads a message cut into many small frames far slower than the
// same bytes in one: a reply of many kilobytes goes out as one final frame.
TEST_F(SyncProtocolTest, ALargeReplyIsOneFrame) {
  asio::io_context io;
  tcp::socket s(io);
  asio::connect(s, tcp::resolver(io).resolve("127.0.0.1", std::to_string(port_)));
  asio::write(s, asio::buffer(std::string("GET /ws HTTP/1.1\r\nHost: localhost\r\nConnection: Upgrade\r\n"
                                          "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n")));
  asio::streambuf pending;
  const std::size_t headerEnd = asio::read_until(s, pending, "\r\n\r\n");
  ASSERT_NE(std::string(asio::buffers_begin(pending.data()), asio::buffers_begin(pending.data()) + 12)
                .find("101"),
            std::string::npos);
  pending.consume(headerEnd);

  SendMaskedText(s, R"({"msgId":1001,"payload":{"username":"Ann"}})");
  SendMaskedText(s, R"({"msgId":4001,"payload":{}})");
  for (int i = 0; i < 50; ++i) {
    Frame f = ReadFrame(s, pending);
    if (!f.data.starts_with(R"({"msgId":4002)")) continue;
    EXPECT_TRUE(f.fin);
    EXPECT_EQ(f.opcode, 1);
    EXPECT_GT(f.data.size(), std::size_t{16} << 10);
    EXPECT_TRUE(f.data.ends_with("}}"));
    EXPECT_TRUE(json::Parse(f.data)) << "the frame holds the whole message";
    return;
  }
  FAIL() << "no 4002 among the first frames";
}

}  // namespace
}  // namespace veltra::test_support
