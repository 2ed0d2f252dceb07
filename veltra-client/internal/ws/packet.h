#pragma once
// The envelope of every game-protocol message, in both directions.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "common/error.h"
#include "common/json/json.h"

namespace veltra::ws {

struct Packet {
  std::uint32_t msgId = 0;
  std::uint64_t seq = 0;
  std::int64_t timestamp = 0;
  // Kept undecoded; each handler decodes its own request record. Null when
  // the member is missing.
  json::Value payload;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"msgId", &Packet::msgId}, json::Field{"seq", &Packet::seq},
                      json::Field{"timestamp", &Packet::timestamp},
                      json::Field{"payload", &Packet::payload}};
  }
};

// Decodes one incoming message.
Result<Packet> DecodePacket(std::string_view text);

// Encodes one outgoing message: seq 0, the given timestamp, and the payload
// bytes inserted as they were encoded.
Result<std::string> EncodePacket(std::uint32_t msg_id, std::int64_t timestamp_ms,
                                 std::string_view payload);

// The current time in Unix milliseconds.
std::int64_t NowUnixMillis();

}  // namespace veltra::ws
