#pragma once
// Failures are values: an Error carries a text that names the failed step and
// wraps the text of its cause ("read save file: " + cause).

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace veltra {

struct Error {
  std::string text;
};

template <class T>
using Result = std::expected<T, Error>;

// Fail("parse packet") builds the unexpected value of any Result.
inline std::unexpected<Error> Fail(std::string text) {
  return std::unexpected<Error>(Error{std::move(text)});
}

// Wrap("read save file", cause) -> "read save file: <cause>".
inline std::unexpected<Error> Wrap(std::string_view step, const Error& cause) {
  std::string text;
  text.reserve(step.size() + 2 + cause.text.size());
  text.append(step).append(": ").append(cause.text);
  return std::unexpected<Error>(Error{std::move(text)});
}

}  // namespace veltra
