/*
 * Everything here rests on SequenceLength, which checks one UTF-8 sequence and reports its length
 * or how many bytes to skip. Utf8Lossy uses it to repair unknown bytes; the trimming and cutting
 * functions then assume valid text. Those return views into their argument, so the caller must
 * keep the original text alive.
 */
#include "desktop/src/app/text.h"

#include <cstdint>

namespace veltra::app {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `at`, or 0 with `bad` set to the
// length of its maximal ill-formed subpart (at least 1).
std::size_t SequenceLength(std::string_view s, std::size_t at, std::size_t& bad) {
  const auto b0 = static_cast<std::uint8_t>(s[at]);
  bad = 1;
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
  // C0 and C1 could only begin overlong forms, so they end in the last branch, as do stray
  // continuation bytes and F5 upwards.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // A smaller second byte would encode a value that fits in two bytes.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (at + k >= s.size()) return 0;
    const auto b = static_cast<std::uint8_t>(s[at + k]);
    if (b < lo || b > hi) return 0;
    // Only the second byte has a narrowed range; later ones may be any continuation byte.
    lo = 0x80;
    hi = 0xBF;
    // Counts the bytes accepted so far. For E2 82 41 the third byte fails with `bad` at 2, so the
    // caller skips two bytes and reads 41 afresh as "A".
    bad = k + 1;
  }
  return need + 1;
}

// Code point of the well-formed sequence of `len` bytes at `at`.
char32_t Decode(std::string_view s, std::size_t at, std::size_t len) {
  const auto b0 = static_cast<std::uint8_t>(s[at]);
  // Keeps the lead byte's payload bits, then appends six bits per following byte: E2 82 AC gives
  // 0x2, 0x82 and finally 0x20AC.
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<std::uint8_t>(s[at + k]) & 0x3F);
  return cp;
}

bool IsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the character at `at` of valid UTF-8 text.
std::size_t CharLength(std::string_view s, std::size_t at) {
  std::size_t bad = 0;
  const std::size_t len = SequenceLength(s, at, bad);
  // Never 0, so loops that advance by this length always make progress.
  return len == 0 ? bad : len;
}

}  // namespace

std::string Utf8Lossy(std::string_view bytes) {
  std::string out;
  // Only a starting size: one invalid byte grows to the three bytes of the replacement.
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t bad = 0;
    const std::size_t len = SequenceLength(bytes, at, bad);
    if (len == 0) {
      out.append(kReplacement);
      at += bad;
    } else {
      out.append(bytes.substr(at, len));
      at += len;
    }
  }
  return out;
}

std::string PathText(const std::filesystem::path& path) { return Utf8Lossy(path.native()); }

std::string_view TrimWhiteSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t len = CharLength(text, begin);
    if (!IsWhiteSpace(Decode(text, begin, len))) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;  // step back to the lead byte
    while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    // The bytes from `start` to `end` form one whole character in valid text, which is what Decode
    // needs.
    if (!IsWhiteSpace(Decode(text, start, end - start))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string_view FirstCodePoints(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) at += CharLength(text, at);
  return text.substr(0, at);
}

std::string_view PrefixOnCharBoundary(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // text[end] is the first byte left out. If it is a continuation byte, the cut lies inside a
  // character and moves back: for 61 C3 A9 and a limit of 2 it moves to 1, leaving "a".
  std::size_t end = maxBytes;
  while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace veltra::app
