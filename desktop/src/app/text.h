#pragma once
// Text as the shell writes it: bytes of unknown origin (server output, HTTP
// bodies, paths) turned into valid UTF-8, and trimmed by Unicode's idea of
// white space rather than ASCII's.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace veltra::app {

// Valid UTF-8 with every invalid sequence replaced by U+FFFD (one per maximal
// ill-formed subpart, as the Unicode standard recommends).
std::string Utf8Lossy(std::string_view bytes);

// The path's bytes as Utf8Lossy text.
std::string PathText(const std::filesystem::path& path);

// Removes characters with the Unicode White_Space property from both ends of
// valid UTF-8 text.
std::string_view TrimWhiteSpace(std::string_view text);

// The first `count` code points of valid UTF-8 text (all of it when shorter).
std::string_view FirstCodePoints(std::string_view text, std::size_t count);

// The longest prefix of valid UTF-8 text of at most `maxBytes` bytes that
// ends on a whole character.
std::string_view PrefixOnCharBoundary(std::string_view text, std::size_t maxBytes);

}  // namespace veltra::app
