/*
 * Requests and pushes share one socket, and both Ask and WaitFor read it through Next, one message
 * at a time. Ask sets aside whatever is not its reply, and WaitFor goes through that queue before
 * it reads anything new. The order of waits therefore matters: a push that one WaitFor passes over
 * is gone for the next. No thread reads in the background, so messages are taken in only during
 * these calls.
 */
#include "tests/support/game_session.h"

namespace veltra::test_support {
namespace {

// Pushes arrive every tick; a test that never waits for them must not grow
// the queue without end.
constexpr std::size_t kMaxKept = 4096;

}  // namespace

Result<std::unique_ptr<GameSession>> GameSession::Open(std::uint16_t port) {
  auto ws = WsTestClient::Connect({.port = port, .origin = "http://localhost"});
  if (!ws) return Fail("connect: " + ws.error().text);
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<GameSession>(new GameSession(std::move(*ws)));
}

Result<GameSession::Message> GameSession::Next(std::chrono::steady_clock::time_point deadline) {
  // The time left is worked out again for each read, so a steady stream of pushes cannot stretch
  // the wait past the deadline. The cast drops fractions: with 0.6 ms left it gives 0 and counts
  // as a timeout.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left <= std::chrono::milliseconds::zero()) return Fail("timeout");
  auto read = ws_->Read(left);
  if (!read) return std::unexpected(read.error());
  auto packet = json::Parse(read->data);
  if (!packet) return Wrap("parse message", packet.error());
  const auto* o = packet->if_object();
  if (o == nullptr) return Fail("message is not an object: " + read->data);
  const auto* id = o->if_contains("msgId");
  const auto* payload = o->if_contains("payload");
  if (id == nullptr || !id->is_int64()) return Fail("message without msgId: " + read->data);
  Message m{.msgId = static_cast<std::uint32_t>(id->as_int64())};
  // A missing payload, or one that is not an object, leaves an empty object; only a missing or
  // non-integer msgId is an error.
  if (payload != nullptr && payload->is_object()) m.payload = payload->as_object();
  return m;
}

void GameSession::Keep(Message message) {
  // At the limit the oldest message makes room, so the newest 4096 remain.
  if (kept_.size() == kMaxKept) kept_.pop_front();
  kept_.push_back(std::move(message));
}

Result<json::Object> GameSession::Ask(std::uint32_t msgId, std::string_view payload,
                                      std::chrono::milliseconds timeout) {
  // The payload is pasted in unchecked and must already be JSON text.
  const std::string text = R"({"msgId":)" + std::to_string(msgId) + R"(,"payload":)" + std::string(payload) + "}";
  if (auto sent = ws_->SendText(text); !sent) return Wrap("send " + std::to_string(msgId), sent.error());
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto m = Next(deadline);
    if (!m) return Wrap("reply to " + std::to_string(msgId), m.error());
    // Matched by id alone, and only among messages read from now on: Ask(1001) takes the next 1002
    // and does not look at one already kept.
    if (m->msgId == msgId + 1) return std::move(m->payload);
    Keep(std::move(*m));
  }
}

Result<json::Object> GameSession::WaitFor(std::uint32_t msgId, const std::function<bool(const json::Object&)>& match,
                                          std::chrono::milliseconds timeout) {
  // The clock starts only after this loop, so going through kept messages uses none of the
  // timeout.
  while (!kept_.empty()) {
    Message m = std::move(kept_.front());
    kept_.pop_front();
    if (m.msgId == msgId && match(m.payload)) return std::move(m.payload);
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto m = Next(deadline);
    if (!m) return Wrap("wait for " + std::to_string(msgId), m.error());
    if (m->msgId == msgId && match(m->payload)) return std::move(m->payload);
  }
}

std::string Text(const json::Object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->as_string()) : "<absent>";
}

std::int64_t Code(const json::Object& o) {
  const auto* v = o.if_contains("code");
  // A code that is present but not an integer, such as "0" in quotes, also gives 999, so it cannot
  // pass for success.
  return v && v->is_int64() ? v->as_int64() : 999;
}

}  // namespace veltra::test_support
