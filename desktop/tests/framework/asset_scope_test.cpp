// The file-asset scheme's URL decoding and byte ranges (the scope itself is
// tested in the real window, desktop/tests/window/asset_test.cpp).

#include "desktop/src/framework/asset_scope.h"

#include <gtest/gtest.h>

namespace veltra::framework {
namespace {

// The first slash belongs to the URL and is dropped; the rest is percent-decoded once and must
// then start with a slash itself. So "/%2Fdata" gives "/data", while "/etc/passwd" leaves the
// relative "etc/passwd" and is refused. An encoded zero byte and incomplete or non-hex escapes
// give no path.
TEST(AssetPathFromUrlPath, DecodesOnceAndWantsAnAbsolutePath) {
  struct Case {
    std::string_view urlPath;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"/%2Fhome%2Fme%2Fres%2Fa.mp4", "/home/me/res/a.mp4"},
      {"/%2Fdata%2F%E4%B8%AD.png", "/data/\xE4\xB8\xAD.png"},
      {"//etc/passwd", "/etc/passwd"},  // absolute; the scope decides
      {"/%252Fetc", std::nullopt},      // decoded once: "%2Fetc" is not absolute
      {"/etc/passwd", std::nullopt},
      {"/%2Fa%00b", std::nullopt},
      {"/%2Fa%", std::nullopt},
      {"/%2Fa%2", std::nullopt},
      {"/%2Fa%zz", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto path = AssetPathFromUrlPath(c.urlPath);
    EXPECT_EQ(path ? std::optional(path->string()) : std::nullopt, c.path) << c.urlPath;
  }
}

// Headers that are malformed or of an unsupported form are ignored and yield the whole file; only
// a well-formed range that selects no byte is unsatisfiable.
TEST(ParseRange, SingleRangesOnly) {
  using K = RangeRequest::Kind;
  struct Case {
    std::string_view header;
    std::uint64_t size;
    K kind;
    std::uint64_t first = 0, last = 0;
  };
  // Both ends are inclusive, so the last byte of a 10-byte file is 9. A suffix counts from the
  // end: "-3" gives 7 to 9, and "-30" is clamped to the start. The final header holds 2^64, one
  // more than fits in 64 bits, and is treated as malformed.
  const Case cases[] = {
      {"", 10, K::Whole},
      {"bytes=0-", 10, K::Partial, 0, 9},
      {"bytes=2-4", 10, K::Partial, 2, 4},
      {"bytes=5-100", 10, K::Partial, 5, 9},
      {"bytes=-3", 10, K::Partial, 7, 9},
      {"bytes=-30", 10, K::Partial, 0, 9},
      {"bytes=10-", 10, K::Unsatisfiable},
      {"bytes=-0", 10, K::Unsatisfiable},
      {"bytes=0-", 0, K::Unsatisfiable},
      {"bytes=4-2", 10, K::Whole},
      {"bytes=0-1,4-5", 10, K::Whole},
      {"items=0-1", 10, K::Whole},
      {"bytes=a-b", 10, K::Whole},
      {"bytes=18446744073709551616-", 10, K::Whole},
  };
  for (const Case& c : cases) {
    const RangeRequest r = ParseRange(c.header, c.size);
    EXPECT_EQ(r.kind, c.kind) << c.header;
    // The bounds carry meaning only for a partial answer.
    if (c.kind == K::Partial) {
      EXPECT_EQ(r.range.first, c.first) << c.header;
      EXPECT_EQ(r.range.last, c.last) << c.header;
    }
  }
}

}  // namespace
}  // namespace veltra::framework
