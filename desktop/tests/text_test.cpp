#include "desktop/src/app/text.h"

#include <gtest/gtest.h>

#include <string>

namespace veltra::app {
namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(TextTest, Utf8LossyReplacesEachIllFormedSubpart) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"plain", "plain"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},             // 中文 stays
      {"a\xFF" "b", "a" + kFFFD + "b"},                                      // a byte that never starts a character
      {"\xE4\xB8", kFFFD},                                                   // a character cut off at the end
      {"\xE4\xB8z", kFFFD + "z"},                                            // ... and inside the text
      {"\xC0\xAF", kFFFD + kFFFD},                                           // over-long form: two subparts
      {"\xED\xA0\x80", kFFFD + kFFFD + kFFFD},                               // a surrogate
      {"\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},                   // above U+10FFFF
      {"\xF0\x9F\x98\x80\x80", "\xF0\x9F\x98\x80" + kFFFD},                  // emoji, then a lone continuation
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8Lossy(c.in), c.want) << c.in;
}

TEST(TextTest, TrimRemovesUnicodeWhiteSpaceOnly) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"  PORT:1\r", "PORT:1"},
      {"\t\n\v\f\r x \x1F", "x \x1F"},                                  // unit separator is not white space
      {"\xC2\xA0x\xC2\xA0", "x"},                                      // U+00A0
      {"\xE3\x80\x80x\xE2\x80\xA8", "x"},                              // U+3000, U+2028
      {"\xE1\x9A\x80\xE2\x80\x8A\xE2\x80\xAF\xE2\x81\x9F\xC2\x85x", "x"},  // U+1680, U+200A, U+202F, U+205F, U+0085
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},          // U+200B (zero width) is not
      {"a \xE3\x80\x80 b", "a \xE3\x80\x80 b"},                          // inner white space stays
      {" \xE3\x80\x80 ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimWhiteSpace(c.in), c.want) << c.in;
}

TEST(TextTest, PrefixesEndOnWholeCharacters) {
  const std::string han = "\xE4\xB8\xAD";  // three bytes
  std::string text;
  for (int i = 0; i < 5; ++i) text += han;
  EXPECT_EQ(FirstCodePoints(text, 2), han + han);
  EXPECT_EQ(FirstCodePoints("ab", 100), "ab");
  EXPECT_EQ(PrefixOnCharBoundary(text, 7), han + han);  // 7 falls inside the third character
  EXPECT_EQ(PrefixOnCharBoundary(text, 6), han + han);
  EXPECT_EQ(PrefixOnCharBoundary(text, 2), "");
  EXPECT_EQ(PrefixOnCharBoundary("abc", 200), "abc");
}

}  // namespace
}  // namespace veltra::app
