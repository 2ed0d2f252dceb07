// Inflating on a thread of its own hands the parser the same text and the
// same outcome as inflating in line, and stops when the parser stops.

#include "internal/store/inflate_ahead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/savegame/gzip.h"

namespace veltra::store {
namespace {

std::string Packed(const std::string& text) { return savegame::Gzip(text).value(); }

// Text that inflates to many pieces and does not repeat, so a piece lost,
// doubled or out of order shows.
std::string Numbers(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += std::to_string(i * 7919 % 1000003) + ',';
  return text;
}

struct Outcome {
  std::string text;
  std::string error;  // empty: success
};

template <class Read>
Outcome Collect(Read read, std::size_t stopAfter = SIZE_MAX) {
  Outcome out;
  std::size_t pieces = 0;
  auto r = read([&](std::string_view piece) {
    out.text.append(piece);
    return ++pieces < stopAfter;
  });
  if (!r) out.error = r.error().text;
  return out;
}

TEST(InflateAhead, GivesWhatInflatingInLineGives) {
  const std::string big = Numbers(400'000);
  const std::string packed = Packed(big);
  std::string corrupt = packed;
  corrupt[corrupt.size() / 2] ^= 0x55;
  const struct {
    const char* name;
    std::string bytes;
    std::size_t max = savegame::kMaxDecompressedBytes;
    std::size_t stopAfter = SIZE_MAX;
  } cases[] = {
      {"a long text", packed},
      {"two members", packed + Packed("tail")},
      {"an empty text", Packed("")},
      {"no gzip header", "not gzip"},
      {"corrupt in the middle", corrupt},
      {"cut short", packed.substr(0, packed.size() - 100)},
      {"over the cap", packed, big.size() - 1},
      {"the parser stops at once", packed, savegame::kMaxDecompressedBytes, 1},
      {"the parser stops later", packed, savegame::kMaxDecompressedBytes, 3},
  };
  for (const auto& c : cases) {
    const Outcome ahead = Collect(
        [&](const auto& sink) { return InflateAhead(c.bytes, c.max, sink); }, c.stopAfter);
    const Outcome inLine = Collect(
        [&](const auto& sink) { return savegame::GunzipEach(c.bytes, c.max, sink); });
    if (c.stopAfter != SIZE_MAX) {
      EXPECT_EQ(ahead.error, "read gzip: reader stopped") << c.name;
      EXPECT_TRUE(inLine.text.starts_with(ahead.text)) << c.name;
      EXPECT_LT(ahead.text.size(), inLine.text.size()) << c.name;
      continue;
    }
    EXPECT_EQ(ahead.error, inLine.error) << c.name;
    // Pieces may be cut elsewhere; the text up to an error is the same.
    EXPECT_TRUE(ahead.text == inLine.text) << c.name << ": " << ahead.text.size() << " bytes, not " << inLine.text.size();
  }
}

}  // namespace
}  // namespace veltra::store
