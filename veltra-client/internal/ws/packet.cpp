#include "internal/ws/packet.h"

#include <chrono>

namespace veltra::ws {

Result<Packet> DecodePacket(std::string_view text) { return json::Decode<Packet>(text); }

Result<std::string> EncodePacket(std::uint32_t msg_id, std::int64_t timestamp_ms, std::string payload) {
  if (payload.empty()) return Fail("encode packet: empty payload");
  // The envelope as the writer puts it, around a one-character payload
  // that is then cut out: what comes before it and the closing brace.
  auto around = json::Encode(Envelope<json::RawText>{msg_id, 0, timestamp_ms, json::RawText{"0"}});
  if (!around) return std::unexpected(around.error());
  const std::string_view head = std::string_view(*around).substr(0, around->size() - 2);
  payload.insert(0, head);
  payload += '}';
  return payload;
}

std::int64_t NowUnixMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace veltra::ws
