#pragma once
// The project's one JSON codec, for the protocol, the save files and the
// settings files. Records describe their fields once (see fields.h).

#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json/decode.h"
#include "common/json/encode.h"
#include "common/json/fields.h"
#include "common/json/stream_decode.h"
#include "common/json/writer.h"

namespace veltra::json {

// Deeper documents are refused as undecodable.
inline constexpr std::size_t kMaxDepth = 64;

Result<Value> Parse(std::string_view text);

template <class T>
Result<T> Decode(const Value& v) {
  T out{};
  if (auto r = Read(v, out); !r) return std::unexpected(r.error());
  return out;
}

// Straight from the text where the type allows it; through the DOM where it
// does not, and for any text the straight way gives up on, so the result
// and the error text are the DOM's.
template <class T>
Result<T> Decode(std::string_view text) {
  if constexpr (stream::CanStream<T>()) {
    T out{};
    if (stream::StreamInto(text, out)) return out;
  }
  auto v = Parse(text);
  if (!v) return std::unexpected(v.error());
  return Decode<T>(*v);
}

template <class T>
Result<std::string> EncodeWith(const T& v, bool indented) {
  Writer w(indented);
  Write(w, v);
  if (!w.Ok()) return Fail("json: unsupported value: NaN or infinity");
  return std::move(w.Text());
}

// Compact form.
template <class T>
Result<std::string> Encode(const T& v) {
  return EncodeWith(v, false);
}

// Two-space indented form, "key": value, no final line break.
template <class T>
Result<std::string> EncodeIndented(const T& v) {
  return EncodeWith(v, true);
}

}  // namespace veltra::json
