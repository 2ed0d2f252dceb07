/*
 * Checks decoding into structs and encoding back to text. The structs below list their members in
 * JsonFields, and that list drives both directions: names are matched on decoding and written in
 * list order on encoding. The decode tests cover which texts are refused and which field a name
 * lands in; the encode tests compare exact output, including escapes, number forms and key order,
 * so a change to any of these shows here.
 */
#include "common/json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace veltra::json {
namespace {

struct Inner {
  std::int32_t x = 0;
  static constexpr auto JsonFields() { return std::tuple{Field{"x", &Inner::x}}; }
};

// One member for each kind of value the tests need. A new member changes the exact text expected
// in TextsNumbersAndOrder unless it is omitted when empty.
struct Sample {
  std::uint32_t msgId = 0;
  std::int64_t big = 0;
  std::string name;
  bool flag = false;
  double ratio = 0;
  std::vector<std::string> tags;
  std::optional<std::vector<std::int32_t>> maybe;
  std::unordered_map<std::string, std::int64_t> inventory;
  Inner inner;
  std::string skipped;
  Value payload;
  static constexpr auto JsonFields() {
    return std::tuple{Field{"msgId", &Sample::msgId},       Field{"big", &Sample::big},
                      Field{"name", &Sample::name},         Field{"flag", &Sample::flag},
                      Field{"ratio", &Sample::ratio},       Field{"tags", &Sample::tags},
                      Field{"maybe", &Sample::maybe},       Field{"inventory", &Sample::inventory},
                      Field{"inner", &Sample::inner},       Field{"skipped", &Sample::skipped, kOmitEmpty},
                      Field{"payload", &Sample::payload}};
  }
};

// Two names that differ only in case, to show that an exact match wins over a folded one.
struct CaseFields {
  std::string id;
  std::string ID;
  static constexpr auto JsonFields() {
    return std::tuple{Field{"id", &CaseFields::id}, Field{"ID", &CaseFields::ID}};
  }
};

TEST(JsonDecode, AcceptsAndRefuses) {
  struct Case {
    const char* text;
    bool ok;
  };
  // Integers must be written as integers: 1.0 and 1e2 are refused although their values are whole.
  // The large numbers sit at the edges: 4294967296 is one past the msgId range and 2147483648 one
  // past that of x, while -9223372036854775808 still fits big and its positive twin does not. Null
  // and unknown names are accepted.
  const Case cases[] = {
      {R"({"msgId": 5})", true},
      {R"({"MSGID": 5})", true},
      {R"({"msgId": null})", true},
      {R"({})", true},
      {R"(null)", true},
      {R"({"unknown": {"deep": [1, 2]}})", true},
      {R"({"msgId": 1.0})", false},
      {R"({"msgId": 1e2})", false},
      {R"({"msgId": "1"})", false},
      {R"({"msgId": -1})", false},
      {R"({"msgId": 4294967296})", false},
      {R"({"big": 9223372036854775808})", false},
      {R"({"big": -9223372036854775808})", true},
      {R"({"name": 3})", false},
      {R"({"flag": 1})", false},
      {R"({"ratio": 1})", true},
      {R"({"ratio": "1"})", false},
      {R"({"tags": "a"})", false},
      {R"({"tags": ["a", 1]})", false},
      {R"({"inner": []})", false},
      {R"({"inner": {"x": 2147483648}})", false},
      {R"({"inventory": {"ore": 1.5}})", false},
      {R"([])", false},
      {R"(not json)", false},
      {R"({"msgId": 1,})", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode<Sample>(std::string_view(c.text)).has_value(), c.ok) << c.text;
  }
}

TEST(JsonDecode, FillsFieldsAndPrefersExactNames) {
  auto s = Decode<Sample>(std::string_view(
      R"({"MsgId": 7, "name": "矿石", "Flag": true, "tags": ["a"], "maybe": [], "inventory": {"ore": 3},
          "inner": {"X": -4}, "payload": {"b": 1}})"));
  ASSERT_TRUE(s) << s.error().text;
  EXPECT_EQ(s->msgId, 7u);
  EXPECT_EQ(s->name, "矿石");
  EXPECT_TRUE(s->flag);
  EXPECT_EQ(s->tags, std::vector<std::string>{"a"});
  ASSERT_TRUE(s->maybe.has_value());
  // An empty list is a value, distinct from an optional that was never set.
  EXPECT_TRUE(s->maybe->empty());
  EXPECT_EQ(s->inventory.at("ore"), 3);
  EXPECT_EQ(s->inner.x, -4);
  EXPECT_TRUE(s->payload.is_object());

  // "ID" comes first in the text, so taking the first folded match would put "upper" into id.
  auto exact = Decode<CaseFields>(std::string_view(R"({"ID": "upper", "id": "lower"})"));
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->id, "lower");
  EXPECT_EQ(exact->ID, "upper");
  // In field order, and with a folded name where the next field is expected.
  auto inOrder = Decode<CaseFields>(std::string_view(R"({"id": "lower", "ID": "upper"})"));
  ASSERT_TRUE(inOrder);
  EXPECT_EQ(inOrder->id, "lower");
  EXPECT_EQ(inOrder->ID, "upper");
  // The last field comes first here, so the search for a name must also find fields that lie
  // before the one just read.
  auto skewed = Decode<Sample>(std::string_view(R"({"payload": 1, "INNER": {"x": 2}, "msgid": 3, "Big": 4})"));
  ASSERT_TRUE(skewed) << skewed.error().text;
  EXPECT_EQ(skewed->inner.x, 2);
  EXPECT_EQ(skewed->msgId, 3u);
  EXPECT_EQ(skewed->big, 4);
  // Ordered maps take their keys in any order.
  auto ordered = Decode<std::map<std::string, int>>(std::string_view(R"({"b": 1, "c": 3, "a": 2})"));
  ASSERT_TRUE(ordered);
  EXPECT_EQ(*ordered, (std::map<std::string, int>{{"a", 2}, {"b", 1}, {"c", 3}}));
  // "Id" equals neither name exactly but folds onto both; the field listed first takes it.
  auto folded = Decode<CaseFields>(std::string_view(R"({"Id": "mixed"})"));
  ASSERT_TRUE(folded);
  EXPECT_EQ(folded->id, "mixed");
  EXPECT_EQ(folded->ID, "");
}

TEST(JsonDecode, RefusesDeepNesting) {
  std::string deep(kMaxDepth + 10, '[');
  deep += std::string(kMaxDepth + 10, ']');
  EXPECT_FALSE(Parse(deep).has_value());
  std::string ok(10, '[');
  ok += std::string(10, ']');
  EXPECT_TRUE(Parse(ok).has_value());
}

TEST(JsonEncode, TextsNumbersAndOrder) {
  auto enc = [](const auto& v) { return *Encode(v); };
  // The characters <, > and & are escaped although JSON does not demand it, while é and 中 stay as
  // they are.
  EXPECT_EQ(enc(std::string("a<b>&c\"\\\n\t\x01 é 中")), R"("a\u003cb\u003e\u0026c\"\\\n\t\u0001 é 中")");
  // A byte that is not valid UTF-8 becomes the replacement character. The next line is valid UTF-8
  // for U+2028, which is escaped all the same.
  EXPECT_EQ(enc(std::string("\xff")), R"("\ufffd")");
  EXPECT_EQ(enc(std::string("\xe2\x80\xa8")), R"("\u2028")");
  EXPECT_EQ(enc(100.0), "100");
  EXPECT_EQ(enc(0.1), "0.1");
  EXPECT_EQ(enc(1.5e-7), "1.5e-7");
  EXPECT_EQ(enc(1e21), "1e+21");
  // Doubles of this size are 16 apart, and the nearest one to the literal ends in 680.
  EXPECT_EQ(enc(123456789012345678.0), "123456789012345680");
  EXPECT_EQ(enc(0.5f), "0.5");
  // Built by subtraction because 9223372036854775808 does not fit a signed 64-bit literal.
  EXPECT_EQ(enc(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808");
  EXPECT_EQ(enc(std::uint64_t{18446744073709551615u}), "18446744073709551615");
  std::unordered_map<std::string, int> m{{"b", 2}, {"a", 1}, {"B", 3}, {"ab", 4}};
  // Keys are sorted by bytes, so "B" comes before "a", and "ab" between "a" and "b".
  EXPECT_EQ(enc(m), R"({"B":3,"a":1,"ab":4,"b":2})");
  // A map larger than the sort's room on the stack, filled in descending order.
  std::unordered_map<std::string, int> wide;
  std::string wideWant = "{";
  // Starting at 100 keeps all numbers at three digits, so byte order and counting order agree.
  for (int i = 0; i < 40; ++i) wideWant += (i ? ",\"k" : "\"k") + std::to_string(100 + i) + "\":" + std::to_string(i);
  for (int i = 39; i >= 0; --i) wide.emplace("k" + std::to_string(100 + i), i);
  EXPECT_EQ(enc(wide), wideWant + "}");
  // The map holds 9 before 10, but the output sorts keys as text, where "10" comes first.
  std::map<std::uint32_t, int> im{{10, 1}, {9, 2}};
  EXPECT_EQ(enc(im), R"({"10":1,"9":2})");
  EXPECT_EQ(enc(std::optional<std::vector<int>>{}), "null");
  EXPECT_EQ(enc(std::vector<int>{}), "[]");
  EXPECT_EQ(enc(*Parse(R"({"z":1,"a":[true,null]})")), R"({"a":[true,null],"z":1})");
  Sample s;
  s.msgId = 1;
  // The empty skipped field is left out altogether, while an unset optional and a default Value
  // are written as null.
  EXPECT_EQ(enc(s),
            R"({"msgId":1,"big":0,"name":"","flag":false,"ratio":0,"tags":[],"maybe":null,"inventory":{},"inner":{"x":0},"payload":null})");
  s.skipped = "x";
  EXPECT_NE(enc(s).find(R"("skipped":"x")"), std::string::npos);
}

TEST(JsonEncode, NonFiniteIsAnError) {
  EXPECT_FALSE(Encode(std::numeric_limits<double>::quiet_NaN()).has_value());
  // One bad element fails the whole list; no partial text is returned.
  EXPECT_FALSE(Encode(std::vector<double>{1, INFINITY}).has_value());
  EXPECT_FALSE(Encode(-std::numeric_limits<float>::infinity()).has_value());
}

TEST(JsonEncode, IndentedForm) {
  // Empty objects and lists stay on one line even in the indented form.
  auto v = *Parse(R"({"b":[1,2],"a":{},"c":[],"d":{"x":"y"}})");
  EXPECT_EQ(*EncodeIndented(v),
            "{\n  \"a\": {},\n  \"b\": [\n    1,\n    2\n  ],\n  \"c\": [],\n  \"d\": {\n    \"x\": \"y\"\n  }\n}");
  EXPECT_EQ(*EncodeIndented(std::vector<int>{}), "[]");
}

}  // namespace
}  // namespace veltra::json
