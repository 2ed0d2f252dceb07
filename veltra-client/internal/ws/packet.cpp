#include "internal/ws/packet.h"

#include <chrono>

namespace veltra::ws {
namespace {

// The outgoing form: same members and order, payload already encoded.
struct OutgoingPacket {
  std::uint32_t msgId = 0;
  std::uint64_t seq = 0;
  std::int64_t timestamp = 0;
  json::RawText payload;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"msgId", &OutgoingPacket::msgId},
                      json::Field{"seq", &OutgoingPacket::seq},
                      json::Field{"timestamp", &OutgoingPacket::timestamp},
                      json::Field{"payload", &OutgoingPacket::payload}};
  }
};

}  // namespace

Result<Packet> DecodePacket(std::string_view text) { return json::Decode<Packet>(text); }

Result<std::string> EncodePacket(std::uint32_t msg_id, std::int64_t timestamp_ms,
                                 std::string_view payload) {
  if (payload.empty()) return Fail("encode packet: empty payload");
  return json::Encode(OutgoingPacket{msg_id, 0, timestamp_ms, json::RawText{std::string(payload)}});
}

std::int64_t NowUnixMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace veltra::ws
