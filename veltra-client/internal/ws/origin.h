#pragma once
// Which pages may open a game connection: the interface is served under a
// loopback host name, so only those origins are let in.

#include <optional>
#include <string_view>

namespace veltra::ws {

// True when the Origin header is absent (or empty), or its URL's host is
// "localhost", "127.0.0.1" or ends in ".localhost" (ASCII case ignored, any
// scheme and port).
bool OriginAllowed(std::optional<std::string_view> origin);

}  // namespace veltra::ws
