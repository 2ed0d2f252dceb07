/*
 * Holds the parts of the codec that need no template. Parse turns text into a DOM for Read to
 * walk, and WriteDom sends a DOM out again through a Writer. The other two functions serve Read,
 * one for its error texts and one for matching field names. No state is kept between calls.
 */
#include "common/json/json.h"

#include <boost/json/parse.hpp>
#include <boost/json/parse_options.hpp>

#include <algorithm>
#include <vector>

namespace veltra::json {

Result<Value> Parse(std::string_view text) {
  boost::json::parse_options options;
  // The streaming decoder sets the same limit, so both ways refuse the same nesting.
  options.max_depth = kMaxDepth;
  boost::system::error_code ec;
  Value v = boost::json::parse(text, ec, {}, options);
  if (ec) return Fail("invalid JSON: " + ec.message());
  return v;
}

std::string_view KindName(const Value& v) {
  switch (v.kind()) {
    case boost::json::kind::null: return "null";
    case boost::json::kind::bool_: return "bool";
    case boost::json::kind::int64:
    case boost::json::kind::uint64: return "integer";
    // Any number parsed as a double lands here, even a whole one: 1.0 read into an int field fails
    // with "cannot decode fraction as integer".
    case boost::json::kind::double_: return "fraction";
    case boost::json::kind::string: return "string";
    case boost::json::kind::array: return "array";
    case boost::json::kind::object: return "object";
  }
  return "value";
}

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  // The size check must come first, since std::equal reads as many characters from b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Only A to Z are folded, so "Name" matches "NAME", while bytes outside ASCII must be
           // equal.
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

void WriteDom(Writer& w, const Value& v) {
  switch (v.kind()) {
    case boost::json::kind::null: w.Null(); return;
    case boost::json::kind::bool_: w.Bool(v.get_bool()); return;
    case boost::json::kind::int64: w.Int(v.get_int64()); return;
    case boost::json::kind::uint64: w.Uint(v.get_uint64()); return;
    case boost::json::kind::double_: w.Double(v.get_double()); return;
    case boost::json::kind::string:
      w.String(std::string_view(v.get_string().data(), v.get_string().size()));
      return;
    case boost::json::kind::array:
      w.BeginArray();
      for (const auto& e : v.get_array()) WriteDom(w, e);
      w.EndArray();
      return;
    case boost::json::kind::object: {
      // The DOM keeps members in its own order and is const here, so pointers to them are sorted
      // instead. Names are unique within an object, which makes the output order fully determined.
      std::vector<const boost::json::key_value_pair*> members;
      members.reserve(v.get_object().size());
      for (const auto& m : v.get_object()) members.push_back(&m);
      std::sort(members.begin(), members.end(),
                [](const auto* a, const auto* b) { return a->key() < b->key(); });
      w.BeginObject();
      for (const auto* m : members) {
        w.Key(std::string_view(m->key().data(), m->key().size()));
        WriteDom(w, m->value());
      }
      w.EndObject();
      return;
    }
  }
}

}  // namespace veltra::json
