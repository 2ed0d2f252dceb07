#pragma once
// Reading a parsed DOM into typed values. Integer fields take only JSON
// integers in range; texts and flags only their own type; null or a missing
// member leaves the field as it is; unknown members are ignored; a member
// matches a field by exact name first, else ignoring ASCII letter case.

#include <array>
#include <charconv>
#include <cmath>
#include <concepts>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <boost/json/serialize.hpp>

#include "common/error.h"
#include "common/json/encode.h"
#include "common/json/fields.h"

namespace veltra::json {

std::string_view KindName(const Value& v);
bool EqualFoldAscii(std::string_view a, std::string_view b);

template <class T>
Result<void> Read(const Value& v, T& out);

inline std::unexpected<Error> Mismatch(const Value& v, std::string_view want) {
  return Fail(std::string("cannot decode ").append(KindName(v)).append(" as ").append(want));
}

// The range checks of integer and floating-point fields, shared with the
// streaming decoder (stream_decode.h).
template <std::integral I, std::integral X>
Result<void> StoreInteger(X x, I& out) {
  if (!std::in_range<I>(x)) return Fail("number " + std::to_string(x) + " out of range");
  out = static_cast<I>(x);
  return {};
}

template <std::floating_point F>
Result<void> StoreFloat(double d, F& out) {
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<F>::max())) {
    return Fail("number out of range");
  }
  out = static_cast<F>(d);
  return {};
}

template <std::integral I>
Result<void> ReadInteger(const Value& v, I& out) {
  if (v.is_int64()) return StoreInteger(v.get_int64(), out);
  if (v.is_uint64()) return StoreInteger(v.get_uint64(), out);
  return Mismatch(v, "integer");
}

template <std::floating_point F>
Result<void> ReadFloat(const Value& v, F& out) {
  if (v.is_double()) return StoreFloat(v.get_double(), out);
  if (v.is_int64()) return StoreFloat(static_cast<double>(v.get_int64()), out);
  if (v.is_uint64()) return StoreFloat(static_cast<double>(v.get_uint64()), out);
  return Mismatch(v, "number");
}

template <class K>
Result<void> ReadKey(std::string_view text, K& key) {
  if constexpr (std::same_as<K, std::string>) {
    key.assign(text);
    return {};
  } else {
    auto res = std::from_chars(text.data(), text.data() + text.size(), key);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) {
      return Fail("map key \"" + std::string(text) + "\" is not an integer in range");
    }
    return {};
  }
}

template <class T>
constexpr auto FieldNames() {
  return std::apply(
      [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; },
      T::JsonFields());
}

// `expected` is where the member would be if members come in field order,
// as the project's own files have them: tried first, it is most often the
// one. Names are unique, so trying it first finds the same field.
template <std::size_t N>
int FindField(const std::array<std::string_view, N>& names, std::string_view key, std::size_t expected = 0) {
  if (expected < N && names[expected] == key) return static_cast<int>(expected);
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == key) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (EqualFoldAscii(names[i], key)) return static_cast<int>(i);
  }
  return -1;
}

template <Record T>
Result<void> ReadRecord(const Value& v, T& out) {
  if (!v.is_object()) return Mismatch(v, "object");
  static constexpr auto names = FieldNames<T>();
  std::size_t next = 0;
  for (const auto& member : v.get_object()) {
    const std::string_view key(member.key().data(), member.key().size());
    const int index = FindField(names, key, next);
    if (index < 0) continue;
    next = static_cast<std::size_t>(index) + 1;
    if (member.value().is_null()) continue;
    Result<void> result;
    int i = 0;
    std::apply(
        [&](const auto&... f) {
          ((i++ == index ? (void)(result = Read(member.value(), out.*(f.member))) : void()), ...);
        },
        T::JsonFields());
    if (!result) return Wrap(names[static_cast<std::size_t>(index)], result.error());
  }
  return {};
}

template <class T>
Result<void> Read(const Value& v, T& out) {
  if (v.is_null()) return {};
  if constexpr (std::same_as<T, bool>) {
    if (!v.is_bool()) return Mismatch(v, "bool");
    out = v.get_bool();
    return {};
  } else if constexpr (std::integral<T>) {
    return ReadInteger(v, out);
  } else if constexpr (std::floating_point<T>) {
    return ReadFloat(v, out);
  } else if constexpr (std::same_as<T, std::string>) {
    if (!v.is_string()) return Mismatch(v, "string");
    out.assign(v.get_string().data(), v.get_string().size());
    return {};
  } else if constexpr (std::same_as<T, Value>) {
    out = v;
    return {};
  } else if constexpr (std::same_as<T, RawText>) {
    out.text = boost::json::serialize(v);
    return {};
  } else if constexpr (IsOptional<T>::value) {
    typename T::value_type inner{};
    if (auto r = Read(v, inner); !r) return r;
    out = std::move(inner);
    return {};
  } else if constexpr (IsPointer<T>::value) {
    using Inner = typename T::element_type;
    auto inner = std::make_unique<Inner>();
    if (auto r = Read(v, *inner); !r) return r;
    out = std::move(inner);
    return {};
  } else if constexpr (IsVector<T>::value) {
    if (!v.is_array()) return Mismatch(v, "array");
    const auto& array = v.get_array();
    out.clear();
    out.reserve(array.size());
    for (const auto& e : array) {
      typename T::value_type item{};
      if (auto r = Read(e, item); !r) return r;
      out.push_back(std::move(item));
    }
    return {};
  } else if constexpr (MapLike<T>) {
    if (!v.is_object()) return Mismatch(v, "object");
    for (const auto& member : v.get_object()) {
      typename T::key_type key{};
      const std::string_view text(member.key().data(), member.key().size());
      if (auto r = ReadKey(text, key); !r) return r;
      typename T::mapped_type item{};
      if (auto r = Read(member.value(), item); !r) return Wrap(text, r.error());
      // Keys mostly come in ascending order (ours are written so): an
      // ordered map then appends at its end without a search.
      if constexpr (requires { out.insert_or_assign(out.end(), std::move(key), std::move(item)); }) {
        out.insert_or_assign(out.end(), std::move(key), std::move(item));
      } else {
        out.insert_or_assign(std::move(key), std::move(item));
      }
    }
    return {};
  } else if constexpr (Record<T>) {
    return ReadRecord(v, out);
  } else {
    static_assert(sizeof(T) == 0, "type has no JSON form");
  }
}

}  // namespace veltra::json
