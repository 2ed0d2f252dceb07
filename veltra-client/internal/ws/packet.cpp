#include "internal/ws/packet.h"

#include <chrono>

namespace veltra::ws {

Result<Packet> DecodePacket(std::string_view text) { return json::Decode<Packet>(text); }

Result<std::string> EncodePacket(std::uint32_t msg_id, std::int64_t timestamp_ms,
                                 std::string_view payload) {
  if (payload.empty()) return Fail("encode packet: empty payload");
  // Payloads arrive encoded; they are inserted as they are.
  return json::Encode(
      Envelope<json::RawText>{msg_id, 0, timestamp_ms, json::RawText{std::string(payload)}});
}

std::int64_t NowUnixMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace veltra::ws
