#pragma once
// The envelope of every game-protocol message, in both directions.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "common/error.h"
#include "common/json/json.h"

namespace veltra::ws {

// One envelope; members are written in this order.
template <class Payload>
struct Envelope {
  std::uint32_t msgId = 0;
  std::uint64_t seq = 0;
  std::int64_t timestamp = 0;
  Payload payload;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"msgId", &Envelope::msgId}, json::Field{"seq", &Envelope::seq},
                      json::Field{"timestamp", &Envelope::timestamp},
                      json::Field{"payload", &Envelope::payload}};
  }
};

// An incoming message: the payload is kept undecoded (null when missing);
// each handler decodes its own request record.
using Packet = Envelope<json::Value>;

// Decodes one incoming message.
Result<Packet> DecodePacket(std::string_view text);

// Encodes one outgoing message: seq 0, the given timestamp, and the payload
// bytes inserted as they were encoded. The message is built around the
// payload in the payload's own buffer: a push of tens of megabytes costs no
// second copy, and no allocation at all when the payload was encoded with
// protocol::kEnvelopeRoom to spare.
Result<std::string> EncodePacket(std::uint32_t msg_id, std::int64_t timestamp_ms, std::string payload);

// The current time in Unix milliseconds.
std::int64_t NowUnixMillis();

}  // namespace veltra::ws
