#pragma once
// Reading the server's log lines in the whole-server tests.

#include <string>
#include <vector>

namespace veltra::test_support {

// The message of a log line: what follows the "file:line: " position; lines
// without one (the port line, the plain log) are returned whole.
inline std::string MessageOf(const std::string& line) {
  const auto at = line.find(".h:");
  if (at == std::string::npos) return line;
  const auto colon = line.find(": ", at);
  return colon == std::string::npos ? line : line.substr(colon + 2);
}

inline std::vector<std::string> Messages(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(MessageOf(l));
  return out;
}

}  // namespace veltra::test_support
