/*
 * Sends one request at a time and reads until its reply arrives, known by its number: the reply to
 * 2015 is 2016. Any other message counts as a push and is dropped. AskText looks only at the
 * leading number, so large pushes are never parsed, and Ask parses just the reply it was waiting
 * for.
 */
#include "tests/support/load/load_connection.h"

#include <charconv>
#include <string>

namespace veltra::load {

Result<std::unique_ptr<LoadConnection>> LoadConnection::Open(std::uint16_t port) {
  // Full syncs and state pushes of a large world pass the usual 16 MiB.
  auto ws = test_support::WsTestClient::Connect(
      {.port = port, .origin = "http://localhost", .maxMessageBytes = std::size_t{1} << 30});
  if (!ws) return Fail("connect: " + ws.error().text);
  // Plain new, as make_unique cannot reach the private constructor.
  return std::unique_ptr<LoadConnection>(new LoadConnection(std::move(*ws)));
}

std::optional<std::uint32_t> LeadingMsgId(std::string_view message) {
  constexpr std::string_view kLead = R"({"msgId":)";
  if (!message.starts_with(kLead)) return std::nullopt;
  message.remove_prefix(kLead.size());
  std::uint32_t id = 0;
  auto [end, ec] = std::from_chars(message.data(), message.data() + message.size(), id);
  // Text without a digit right after the colon, or a number too large for 32 bits, gives nullopt.
  if (ec != std::errc() || end == message.data()) return std::nullopt;
  return id;
}

Result<std::string> LoadConnection::AskText(std::uint32_t msgId, std::string_view payload,
                                            std::chrono::milliseconds timeout) {
  const std::string text = R"({"msgId":)" + std::to_string(msgId) + R"(,"payload":)" + std::string(payload) + "}";
  if (auto sent = ws_->SendText(text); !sent) return Wrap("send " + std::to_string(msgId), sent.error());
  // One deadline for the whole wait: with 30 s allowed, a push after 10 s leaves 20 s, so steady
  // pushes cannot stretch it.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // LoadPlayer::Request compares this exact text to tell a late reply from an ended connection.
    if (left <= 0ms) return Fail("timeout");
    auto read = ws_->Read(left);
    if (!read) return std::unexpected(read.error());
    // A message without a readable number is nullopt, which equals no id, so it is counted as a
    // push.
    if (LeadingMsgId(read->data) == msgId + 1) return std::move(read->data);
    ++pushes_;
  }
}

Result<json::Object> LoadConnection::Ask(std::uint32_t msgId, std::string_view payload,
                                         std::chrono::milliseconds timeout) {
  auto reply = AskText(msgId, payload, timeout);
  if (!reply) return std::unexpected(reply.error());
  auto packet = json::Parse(*reply);
  if (!packet) return Wrap("parse reply to " + std::to_string(msgId), packet.error());
  const auto* body = packet->is_object() ? packet->as_object().if_contains("payload") : nullptr;
  if (body == nullptr || !body->is_object()) return Fail("reply to " + std::to_string(msgId) + " has no payload");
  return body->as_object();
}

}  // namespace veltra::load
