/*
 * Holds the direct decoder to the answers of the one that goes through a DOM. StreamInto either
 * fills the struct or returns false to give up, and giving up says nothing about whether the text
 * is valid. Each text is therefore decoded three ways, by StreamInto, by Parse with Read, and by
 * Decode, and the results are compared. Further tests cover error texts, long strings and the
 * depth limit.
 */
#include "common/json/stream_decode.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/json/json.h"

namespace veltra::json {
namespace {

struct Port {
  std::string id;
  std::int32_t slot = 0;
  static constexpr auto JsonFields() { return std::tuple{Field{"id", &Port::id}, Field{"slot", &Port::slot}}; }
};

// Covers the kinds of field the direct decoder handles, among them maps with number keys, shared
// pointers and optional records. Only the upper-case ID is listed, so a key "id" folds onto it.
struct Thing {
  std::uint8_t small = 0;
  std::int64_t big = 0;
  std::string name;
  bool flag = false;
  float ratio = 0;
  std::vector<Port> ports;
  std::optional<std::vector<std::int32_t>> maybe;
  std::map<std::string, std::int64_t> amounts;
  std::map<std::int32_t, std::string> byNumber;
  std::unordered_map<std::string, bool> flags;
  std::shared_ptr<Port> shared;
  std::optional<Port> extra;
  std::string ID;
  static constexpr auto JsonFields() {
    return std::tuple{Field{"small", &Thing::small},     Field{"big", &Thing::big},
                      Field{"name", &Thing::name},       Field{"flag", &Thing::flag},
                      Field{"ratio", &Thing::ratio},     Field{"ports", &Thing::ports},
                      Field{"maybe", &Thing::maybe},     Field{"amounts", &Thing::amounts},
                      Field{"byNumber", &Thing::byNumber}, Field{"flags", &Thing::flags},
                      Field{"shared", &Thing::shared},   Field{"extra", &Thing::extra},
                      Field{"ID", &Thing::ID}};
  }
};

// A record holding a DOM value decodes through the DOM alone.
struct WithValue {
  Value payload;
  static constexpr auto JsonFields() { return std::tuple{Field{"payload", &WithValue::payload}}; }
};
// Checked while compiling: a struct that gained a field the direct decoder cannot fill would
// otherwise just take the other way unnoticed.
static_assert(stream::CanStream<Thing>());
static_assert(!stream::CanStream<WithValue>());

// The straight decode must give the DOM decode's value for every text it
// takes, and take the texts our own writer makes.
TEST(StreamDecode, AgreesWithTheDomOrGivesUp) {
  struct Case {
    const char* text;
    bool streams;  // taken straight (false: left to the DOM)
  };
  // The edges are tight: 255 fits small and 256 does not, and 1e39 is beyond a float. Repeated
  // keys count after conversion, so "1" and "01" are the same number key and "name" and "NAME" the
  // same field. A repeated unknown key is harmless, as nothing is stored for it. {"name": 1,
  // "name": "last"} is left to the DOM although it is valid there, since the last value wins.
  const Case cases[] = {
      {R"({})", true},
      {R"(null)", true},
      {R"({"small": 255, "big": -9223372036854775808, "name": "a\"b\u00e9\ud83d\ude00", "flag": true})", true},
      {R"({"SMALL": 1, "Name": "folded", "id": "folded onto ID"})", true},
      {R"({"ratio": 1, "maybe": [], "amounts": {"b": 2, "a": 1}, "byNumber": {"10": "x", "-2": "y"}})", true},
      {R"({"ports": [{"id": "p", "slot": 3, "unknown": [{"deep": [1, {"x": null}]}]}, null, {}]})", true},
      {R"({"shared": {"id": "s"}, "extra": {"slot": 1}, "flags": {"on": true, "off": false}})", true},
      {R"({"name": null, "ports": null, "maybe": null, "shared": null, "extra": null, "amounts": {"a": null}})", true},
      {R"({"maybe": [1, null, 2], "unknown": "x", "unknown": 1})", true},
      {R"( {"big": 1} )", true},
      // Values a field cannot take: the DOM gives the error.
      {R"({"small": 256})", false},
      {R"({"small": -1})", false},
      {R"({"big": 9223372036854775808})", false},
      {R"({"big": 1.0})", false},
      {R"({"big": "1"})", false},
      {R"({"name": 3})", false},
      {R"({"flag": 0})", false},
      {R"({"ratio": 1e39})", false},
      {R"({"ports": {}})", false},
      {R"({"ports": [1]})", false},
      {R"({"amounts": []})", false},
      {R"({"amounts": {"a": 1.5}})", false},
      {R"({"byNumber": {"x": "y"}})", false},
      {R"({"extra": 1})", false},
      {R"([])", false},
      {R"("text")", false},
      // The DOM keeps the last of two equal keys, in the first one's place.
      {R"({"name": "first", "name": "last"})", false},
      {R"({"name": 1, "name": "last"})", false},
      {R"({"amounts": {"a": 1, "a": 2}})", false},
      {R"({"amounts": {"b": 1, "a": 2, "b": 3}})", false},
      {R"({"byNumber": {"1": "a", "01": "b"}})", false},
      {R"({"name": "a", "NAME": "b"})", false},
      // Not JSON.
      {R"({"big": 1,})", false},
      {R"({"big": 1} x)", false},
      {R"({"name": "\xff"})", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // Looked at only when StreamInto returned true; after giving up it may be partly filled.
    Thing streamed;
    const bool took = stream::StreamInto(c.text, streamed);
    // Tested in both directions, so a text that needlessly falls back to the DOM fails as well.
    EXPECT_EQ(took, c.streams) << c.text;
    Thing dom;
    auto parsed = Parse(c.text);
    const bool domOk = parsed && Read(*parsed, dom).has_value();
    if (took) {
      ASSERT_TRUE(domOk) << c.text;
      // Compared as encoded text, which covers each listed field and does not depend on the order
      // inside an unordered map.
      EXPECT_EQ(*Encode(streamed), *Encode(dom)) << c.text;
    }
    // Decode gives the DOM's answer either way.
    auto decoded = Decode<Thing>(std::string_view(c.text));
    ASSERT_EQ(decoded.has_value(), domOk) << c.text;
    if (domOk) {
      EXPECT_EQ(*Encode(*decoded), *Encode(dom)) << c.text;
    }
  }
}

TEST(StreamDecode, ErrorTextsAreTheDoms) {
  for (const char* text : {R"({"ports": [{"slot": "x"}]})", R"({"name": "a", "big": 1.5})", R"({"big": 1,})"}) {
    auto decoded = Decode<Thing>(std::string_view(text));
    ASSERT_FALSE(decoded) << text;
    auto parsed = Parse(text);
    Thing dom;
    // Takes the error of the stage that failed: the first two texts parse and fail in Read, while
    // the trailing comma of the third already fails in Parse.
    const std::string want = parsed ? Read(*parsed, dom).error().text : parsed.error().text;
    EXPECT_EQ(decoded.error().text, want) << text;
  }
  // Written out once, so the path of field names in front of the message is fixed too and not
  // merely equal on both sides.
  EXPECT_EQ(Decode<Thing>(std::string_view(R"({"ports": [{"slot": "x"}]})")).error().text,
            "ports: slot: cannot decode string as integer");
}

TEST(StreamDecode, LongTextsAndDeepNesting) {
  // Texts and keys longer than the parser's own buffer arrive in pieces.
  const std::string longText(100'000, 'x');
  const std::string longKey(70'000, 'k');
  Thing t;
  // The \n and \t stand in raw strings, so they are JSON escapes that the decoder must turn into
  // single characters at the end of a long text. The long key appears twice: inside amounts, where
  // it is kept, and at the top, where it is unknown and must be skipped.
  ASSERT_TRUE(stream::StreamInto(
      R"({"name": ")" + longText + R"(\n", "amounts": {")" + longKey + R"(\t": 5}, ")" + longKey + R"(": 1})", t));
  EXPECT_EQ(t.name, longText + "\n");
  EXPECT_EQ(t.amounts.at(longKey + "\t"), 5);

  auto nested = [](std::size_t depth) {
    return R"({"unknown": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  Thing shallow;
  // The object around the lists is a level of its own: kMaxDepth - 2 lists make kMaxDepth - 1
  // levels, which is within the limit.
  EXPECT_TRUE(stream::StreamInto(nested(kMaxDepth - 2), shallow));
  Thing deep;
  EXPECT_FALSE(stream::StreamInto(nested(kMaxDepth + 1), deep));
  // The DOM has to refuse the depth as well, or falling back to it would get round the limit.
  EXPECT_FALSE(Decode<Thing>(nested(kMaxDepth + 1)).has_value());
}

}  // namespace
}  // namespace veltra::json
