#pragma once
// One plain HTTP/1.1 request to the game server, for the whole-server tests.

#include <cstdint>
#include <map>
#include <string>

#include "common/error.h"

namespace veltra::test_support {

struct HttpAnswer {
  int status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case
};

// Sends `method target` (any method text, also unknown ones) to
// 127.0.0.1:port with the given headers and reads the answer.
Result<HttpAnswer> HttpRequest(std::uint16_t port, const std::string& method,
                               const std::string& target,
                               const std::map<std::string, std::string>& headers = {});

}  // namespace veltra::test_support
