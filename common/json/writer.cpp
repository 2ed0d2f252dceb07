/*
 * Builds JSON text by appending to one string as the caller walks its data. Each value method
 * first calls BeforeValue, which picks comma and line break from a stack of member counts, then
 * adds its own text. Begin methods push a count and End methods pop it, so calls must nest, and a
 * Key must be followed by its value; nothing here checks that order.
 */
#include "common/json/writer.h"

#include <array>
#include <charconv>
#include <cmath>

namespace veltra::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not valid
// (overlong forms, surrogates and code points past U+10FFFF are invalid).
std::size_t Utf8Length(std::string_view s, std::size_t i, std::uint32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len;
  std::uint32_t min;
  // C0 and C1 could only start overlong forms and F5 upward would pass U+10FFFF, so they end in
  // the 0 below, as do stray trail bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Six bits per trail byte: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Bytes that leave the plain copy: escapes, and UTF-8 lead and trail bytes,
// which are checked. One table look-up per byte on the common path.
constexpr auto kSpecial = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) {
    t[c] = c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c >= 0x80;
  }
  return t;
}();

bool NeedsEscape(unsigned char c) { return kSpecial[c]; }

void AppendUnicodeEscape(std::string& out, std::uint32_t cp) {
  out += "\\u";
  out += kHex[(cp >> 12) & 0xF];
  out += kHex[(cp >> 8) & 0xF];
  out += kHex[(cp >> 4) & 0xF];
  out += kHex[cp & 0xF];
}

template <class F>
void AppendFloat(std::string& out, F value, bool& ok) {
  // BeforeValue has already run, so a comma or key may stand in the text with no value after it.
  if (!std::isfinite(value)) {
    ok = false;
    return;
  }
  // Fixed notation except for very small or very large magnitudes, like the
  // common JavaScript-compatible writers; always the shortest round-trip form.
  const F abs = std::fabs(value);
  const bool exponent = abs != 0 && (abs < F(1e-6) || abs >= F(1e21));
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value,
                           exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::size_t n = static_cast<std::size_t>(res.ptr - buf);
  // 1e-07 -> 1e-7
  if (exponent && n >= 4 && buf[n - 4] == 'e' && buf[n - 3] == '-' && buf[n - 2] == '0') {
    buf[n - 2] = buf[n - 1];
    --n;
  }
  out.append(buf, n);
}

}  // namespace

void AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  // First byte not yet copied. Plain runs are appended in one piece when an escape or the end is
  // reached: for a"b, the run a, then \", then the run b.
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (!NeedsEscape(c)) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      std::uint32_t cp = 0;
      const std::size_t len = Utf8Length(s, i, cp);
      // U+2028 and U+2029 are valid in JSON but were line ends in older JavaScript string
      // literals, so they are escaped.
      if (len != 0 && cp != 0x2028 && cp != 0x2029) {
        i += len;
        continue;
      }
      out.append(s.substr(start, i - start));
      AppendUnicodeEscape(out, len == 0 ? 0xFFFD : cp);
      i += len == 0 ? 1 : len;
      start = i;
      continue;
    }
    out.append(s.substr(start, i - start));
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default: AppendUnicodeEscape(out, c); break;
    }
    start = ++i;
  }
  out.append(s.substr(start));
  out += '"';
}

void Writer::NewLine() {
  out_ += '\n';
  out_.append(counts_.size() * 2, ' ');
}

// The key has already counted its member, so the value after it adds neither comma nor count. In
// {"a":1,"b":2} the second Key finds a count of 1 and writes the comma.
void Writer::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (counts_.empty()) return;
  if (counts_.back()++ > 0) out_ += ',';
  if (indented_) NewLine();
}

void Writer::BeginObject() {
  BeforeValue();
  out_ += '{';
  counts_.push_back(0);
}

void Writer::EndObject() {
  const bool any = counts_.back() > 0;
  // Popped before NewLine so the closing bracket is indented like its opening line; an empty
  // container stays {}. A container must be open here.
  counts_.pop_back();
  if (indented_ && any) NewLine();
  out_ += '}';
}

void Writer::BeginArray() {
  BeforeValue();
  out_ += '[';
  counts_.push_back(0);
}

// EndObject leaves '}' as the last character, which is replaced.
void Writer::EndArray() { EndObject(); out_.back() = ']'; }

void Writer::Key(std::string_view key) {
  BeforeValue();
  AppendQuoted(out_, key);
  out_ += indented_ ? ": " : ":";
  afterKey_ = true;
}

void Writer::Null() { BeforeValue(); out_ += "null"; }

void Writer::Bool(bool value) { BeforeValue(); out_ += value ? "true" : "false"; }

void Writer::Int(std::int64_t value) {
  BeforeValue();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, res.ptr);
}

void Writer::Uint(std::uint64_t value) {
  BeforeValue();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, res.ptr);
}

void Writer::Double(double value) { BeforeValue(); AppendFloat(out_, value, ok_); }

void Writer::Float(float value) { BeforeValue(); AppendFloat(out_, value, ok_); }

void Writer::String(std::string_view value) { BeforeValue(); AppendQuoted(out_, value); }

void Writer::Raw(std::string_view encoded) { BeforeValue(); out_.append(encoded); }

}  // namespace veltra::json
