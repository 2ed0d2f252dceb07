#include "internal/ws/hub.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "internal/handler/reply.h"
#include "internal/protocol/conn.h"
#include "internal/ws/client.h"
#include "internal/ws/packet.h"

namespace veltra::ws {
namespace {

using namespace std::chrono_literals;

// A hub whose loop runs on its own thread, with its info lines captured, and
// clients without a network peer (their tasks are never started).
class HubTest : public ::testing::Test {
 protected:
  HubTest() {
    auto sink = [this](std::string_view line) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
    };
    hub_ = NewHub(std::make_shared<logger::Logger>(sink, sink));
    hub_->OnPlayerLeft([this](const std::string& id) {
      std::lock_guard lock(mu_);
      left_.push_back(id);
    });
    loop_ = std::jthread([hub = hub_](std::stop_token stop) { hub->Run(stop); });
  }
  ~HubTest() override {
    loop_.request_stop();
    loop_.join();
  }

  std::shared_ptr<Client> NewTestClient() {
    return NewClient(hub_, WebSocket(boost::asio::ip::tcp::socket(io_)));
  }

  // Waits until the hub loop has logged `count` lines.
  void AwaitLines(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(mu_);
        if (lines_.size() >= count) return;
      }
      std::this_thread::sleep_for(1ms);
    }
    FAIL() << "hub loop logged fewer than " << count << " lines";
  }

  std::vector<std::string> Lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }
  // The players the hub loop reported left, each before its line.
  std::vector<std::string> Left() {
    std::lock_guard lock(mu_);
    return left_;
  }

  boost::asio::io_context io_;
  std::shared_ptr<Hub> hub_;
  std::mutex mu_;
  std::vector<std::string> lines_;
  std::vector<std::string> left_;
  std::jthread loop_;
};

TEST_F(HubTest, OlderConnectionsUnregisterKeepsTheNewerOne) {
  auto a = NewTestClient();
  auto b = NewTestClient();
  a->BindPlayer("p1");
  b->BindPlayer("p1");
  hub_->Unregister(a, "p1");
  AwaitLines(3);
  EXPECT_EQ(a->PlayerID(), "p1");
  EXPECT_EQ(hub_->GetActivePlayerIDs(), (std::unordered_set<std::string>{"p1"}));

  hub_->SendToPlayer("p1", 4003, R"({"buildings":[]})");
  EXPECT_EQ(a->Pending(), 0u);
  EXPECT_EQ(b->Pending(), 1u);

  // Only the end of the connection that played the player counts as its leaving.
  EXPECT_TRUE(Left().empty());
  hub_->Unregister(b, "p1");
  AwaitLines(4);
  EXPECT_TRUE(hub_->GetActivePlayerIDs().empty());
  EXPECT_EQ(Left(), (std::vector<std::string>{"p1"}));
  const auto lines = Lines();
  EXPECT_NE(lines[0].find("Player connected: p1"), std::string::npos);
  EXPECT_NE(lines[2].find("Player disconnected: p1"), std::string::npos);
}

TEST_F(HubTest, RegistrationAndUnregistrationApplyInQueueOrder) {
  // A connection that logs in and closes at once must not stay registered.
  for (int i = 0; i < 50; ++i) {
    auto c = NewTestClient();
    c->BindPlayer("p" + std::to_string(i));
    hub_->Unregister(c, c->PlayerID());
  }
  AwaitLines(100);
  EXPECT_TRUE(hub_->GetActivePlayerIDs().empty());
  EXPECT_EQ(Left().size(), 50u);
}

TEST_F(HubTest, UnboundConnectionsAreNeitherRegisteredNorLogged) {
  auto c = NewTestClient();
  c->BindPlayer("");
  hub_->Unregister(c, "");
  auto marker = NewTestClient();
  marker->BindPlayer("m");
  AwaitLines(1);
  EXPECT_EQ(hub_->GetActivePlayerIDs(), (std::unordered_set<std::string>{"m"}));
  EXPECT_EQ(Lines().size(), 1u);
  EXPECT_TRUE(Left().empty());
  hub_->SendToPlayer("nobody", 4004, "{}");  // nothing happens
}

TEST_F(HubTest, FullSendQueueDropsWithoutBlocking) {
  auto c = NewTestClient();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) c->SendEncoded(4004, R"({"changes":{}})");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(c->Pending(), Client::kSendCapacity);
}

TEST_F(HubTest, UnencodablePayloadIsDropped) {
  auto c = NewTestClient();
  c->SendMessage(2002, std::map<std::string, double>{{"x", std::nan("")}});
  c->SendMessage(2002, std::map<std::string, double>{{"x", INFINITY}});
  EXPECT_EQ(c->Pending(), 0u);
  c->SendMessage(2002, std::map<std::string, double>{{"x", 1.5}});
  EXPECT_EQ(c->Pending(), 1u);
}

TEST(PacketTest, EncodesMembersInOrderWithThePayloadAsGiven) {
  auto text = EncodePacket(2002, 1765860000123, R"({"z":1,"a":"\u003c"})");
  ASSERT_TRUE(text) << text.error().text;
  EXPECT_EQ(*text, R"({"msgId":2002,"seq":0,"timestamp":1765860000123,"payload":{"z":1,"a":"\u003c"}})");
}

// With room to spare the message is built in the payload's own buffer;
// the widest envelope still fits that room.
TEST(PacketTest, PayloadWithRoomIsWrappedInPlace) {
  std::string given = R"({"z":1})";
  given.reserve(given.size() + protocol::kEnvelopeRoom);
  const char* buffer = given.data();
  auto text = EncodePacket(std::numeric_limits<std::uint32_t>::max(), std::numeric_limits<std::int64_t>::min(),
                           std::move(given));
  ASSERT_TRUE(text) << text.error().text;
  EXPECT_EQ(*text, R"({"msgId":4294967295,"seq":0,"timestamp":-9223372036854775808,"payload":{"z":1}})");
  EXPECT_EQ(text->data(), buffer);
  EXPECT_FALSE(EncodePacket(4003, 0, std::string()));
}

// A payload that is missing or null leaves the request empty, which no
// handler that reads its payload accepts; any other payload decodes as usual.
TEST(PacketTest, MissingOrNullPayloadIsNoRequest) {
  struct SlotRequest {
    std::string saveId;
    static constexpr auto JsonFields() { return std::tuple{json::Field{"saveId", &SlotRequest::saveId}}; }
  };
  const std::pair<const char*, bool> cases[] = {
      {R"({"msgId":6005})", false},
      {R"({"msgId":6005,"payload":null})", false},
      {R"({"msgId":6005,"payload":5})", false},
      {R"({"msgId":6005,"payload":{}})", true},
      {R"({"msgId":6005,"PAYLOAD":{"saveId":"a"}})", true},
  };
  for (const auto& [text, decodes] : cases) {
    auto packet = DecodePacket(text);
    ASSERT_TRUE(packet) << text;
    EXPECT_EQ(handler::DecodeRequest<SlotRequest>(packet->payload).has_value(), decodes) << text;
  }
}

}  // namespace
}  // namespace veltra::ws
