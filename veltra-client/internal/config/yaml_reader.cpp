/*
 * Converts single YAML nodes to values and refuses those of the wrong kind. The free functions
 * judge only the spelling of a scalar and report a Parsed result; the Reader methods check node
 * kind and tag, call them, and turn a failure into an error through Refuse. The templates in the
 * header walk the containers and keep path_ current, which Refuse reads to say where the value
 * stands. After the first recorded error, Read returns false at once.
 */
#include "internal/config/yaml_reader.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

namespace veltra::config::yaml {
namespace {

constexpr std::string_view kIntTag = "tag:yaml.org,2002:int";
constexpr std::string_view kFloatTag = "tag:yaml.org,2002:float";
constexpr std::string_view kBoolTag = "tag:yaml.org,2002:bool";

// yaml-cpp tags a plain scalar "?"; a quoted one "!" and "!!str" are texts
// whatever they spell, and "!!int", "!!float", "!!bool" are read as written.
bool ReadsAs(const YAML::Node& node, std::string_view tag) {
  return node.Tag() == "?" || node.Tag() == tag;
}

bool IsDigits(std::string_view s, int base) {
  // Refuses what is left of "-" or "0x" once the prefix is gone.
  if (s.empty()) return false;
  for (char c : s) {
    // For base 8 the upper bound is '8', so 8 and 9 fail. Signs fail too, which matters because
    // from_chars would accept a minus: without this check "+-5" would read as -5.
    const bool digit = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                                  : c >= '0' && c < static_cast<char>('0' + base);
    if (!digit) return false;
  }
  return true;
}

enum class Parsed { kOk, kWrongType, kOutOfRange };

// YAML 1.2 core integers: decimal with an optional sign, 0x hexadecimal, 0o octal.
Parsed ParseInt(std::string_view s, std::int64_t& out) {
  int base = 10;
  std::string_view digits = s;
  bool negative = false;
  if (s.starts_with("0x")) {
    base = 16;
    digits.remove_prefix(2);
  } else if (s.starts_with("0o")) {
    base = 8;
    digits.remove_prefix(2);
  } else if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    digits.remove_prefix(1);
  }
  if (!IsDigits(digits, base)) return Parsed::kWrongType;
  // Parse with the sign so that the most negative value is in range.
  std::string_view text = negative ? s : digits;
  // from_chars takes no plus sign, hence digits rather than s for "+5". On overflow it leaves out
  // unchanged.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  if (ec == std::errc::result_out_of_range) return Parsed::kOutOfRange;
  if (ec != std::errc() || end != text.data() + text.size()) return Parsed::kWrongType;
  return Parsed::kOk;
}

bool IsInfOrNan(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  constexpr std::array<std::string_view, 6> kWords = {".inf", ".Inf", ".INF", ".nan", ".NaN", ".NAN"};
  for (auto w : kWords) {
    if (s == w) return true;
  }
  return false;
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool IsDecimalFloat(std::string_view s) {
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i - start;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t whole = digits();
  std::size_t fraction = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    fraction = digits();
  }
  // At least one digit is needed on either side of the point: "5." and ".5" pass, "." and "e5" do
  // not.
  if (whole == 0 && fraction == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // An exponent mark needs digits after it, so "1e" and "1e+" fail.
    if (digits() == 0) return false;
  }
  return i == s.size();
}

Parsed ParseFloat(std::string_view s, double& out) {
  // These are valid YAML floats, so they count as out of range and get the "finite number" error
  // instead of a wrong type.
  if (IsInfOrNan(s)) return Parsed::kOutOfRange;
  if (!IsDecimalFloat(s)) {
    // Decimal integers already matched above, so this accepts just the 0x and 0o forms: "0x10"
    // gives 16.0. Other texts fail in ParseInt as a wrong type.
    std::int64_t whole = 0;
    Parsed p = ParseInt(s, whole);
    if (p == Parsed::kOk) out = static_cast<double>(whole);
    return p;
  }
  if (s[0] == '+') s.remove_prefix(1);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) return Parsed::kOutOfRange;
  if (ec != std::errc() || end != s.data() + s.size()) return Parsed::kWrongType;
  return std::isfinite(out) ? Parsed::kOk : Parsed::kOutOfRange;
}

std::string Describe(const YAML::Node& node) {
  if (node.IsSequence()) return "a list";
  if (node.IsMap()) return "a mapping";
  if (!node.IsScalar()) return "nothing";
  constexpr std::size_t kShown = 40;
  const std::string& s = node.Scalar();
  // The word "text" shows why a quoted "5" was refused as an integer although it looks like one.
  std::string text = node.Tag() == "?" ? "\"" : "text \"";
  text.append(s.size() > kShown ? s.substr(0, kShown) + "..." : s).append("\"");
  return text;
}

}  // namespace

// Must run while the Enter guards are still alive, since they remove their segments on return.
// Segments "items", "[2]", "cost" become "items[2].cost": an index gets no dot before it. The
// result is false in every case, so callers can return it directly.
bool Reader::Refuse(const YAML::Node& at, std::string_view problem) {
  std::string text;
  for (const auto& segment : path_) {
    if (!text.empty() && !segment.starts_with('[')) text.push_back('.');
    text.append(segment);
  }
  if (text.empty()) text = "top level";
  text.append(": ").append(problem);
  const YAML::Mark mark = at.Mark();
  // yaml-cpp counts lines from 0.
  if (!mark.is_null()) text.append(" (line ").append(std::to_string(mark.line + 1)).append(")");
  error_ = Error{std::move(text)};
  return false;
}

bool Reader::ReadBool(const YAML::Node& node, bool& out) {
  if (node.IsScalar() && ReadsAs(node, kBoolTag)) {
    const std::string& s = node.Scalar();
    if (s == "true" || s == "True" || s == "TRUE") {
      out = true;
      return true;
    }
    if (s == "false" || s == "False" || s == "FALSE") {
      out = false;
      return true;
    }
  }
  return Refuse(node, "expected true or false, got " + Describe(node));
}

bool Reader::ReadInt(const YAML::Node& node, std::int64_t& out) {
  if (node.IsScalar() && ReadsAs(node, kIntTag)) {
    switch (ParseInt(node.Scalar(), out)) {
      case Parsed::kOk:
        return true;
      case Parsed::kOutOfRange:
        return Refuse(node, "integer out of range, got " + Describe(node));
      case Parsed::kWrongType:
        break;
    }
  }
  return Refuse(node, "expected an integer, got " + Describe(node));
}

bool Reader::ReadDouble(const YAML::Node& node, double& out) {
  // An "!!int" value may fill a floating-point member, whereas ReadInt does not take "!!float".
  if (node.IsScalar() && (ReadsAs(node, kFloatTag) || node.Tag() == kIntTag)) {
    switch (ParseFloat(node.Scalar(), out)) {
      case Parsed::kOk:
        return true;
      case Parsed::kOutOfRange:
        return Refuse(node, "expected a finite number, got " + Describe(node));
      case Parsed::kWrongType:
        break;
    }
  }
  return Refuse(node, "expected a number, got " + Describe(node));
}

bool Reader::ReadText(const YAML::Node& node, std::string& out) {
  // A plain number or flag is taken as the text it spells, as YAML readers commonly do.
  if (!node.IsScalar()) return Refuse(node, "expected a text, got " + Describe(node));
  out = node.Scalar();
  return true;
}

bool Reader::ReadLevelKey(const YAML::Node& key, std::int64_t& out) {
  if (key.IsScalar() && ReadsAs(key, kIntTag) && ParseInt(key.Scalar(), out) == Parsed::kOk) return true;
  return Refuse(key, "expected an integer level, got " + Describe(key));
}

bool Reader::RequireList(const YAML::Node& node) {
  return node.IsSequence() || Refuse(node, "expected a list, got " + Describe(node));
}

bool Reader::RequireMapping(const YAML::Node& node) {
  return node.IsMap() || Refuse(node, "expected a mapping, got " + Describe(node));
}

bool Reader::ReadKey(const YAML::Node& key, std::unordered_set<std::string_view>& seen, std::string_view& out) {
  if (!key.IsScalar()) return Refuse(key, "expected a text key, got " + Describe(key));
  // A view into the node's own text, as are the entries of seen, so the document must outlive
  // both.
  out = key.Scalar();
  // Compares spelling, not value: 1 and "1" collide here, 1 and 01 do not.
  if (!seen.insert(out).second) {
    // Callers enter a key only after this method accepts it, so the repeated key is added here for
    // the error path.
    Enter at(*this, std::string(out));
    return Refuse(key, "key repeated");
  }
  return true;
}

}  // namespace veltra::config::yaml
