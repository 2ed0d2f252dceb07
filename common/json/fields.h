#pragma once
// How a record describes its JSON form once, for both directions:
//
//   struct Position {
//     double x = 0, y = 0;
//     static constexpr auto JsonFields() {
//       return std::tuple{json::Field{"x", &Position::x}, json::Field{"y", &Position::y}};
//     }
//   };
//
// Fields are written in the order listed. kOmitEmpty leaves a member out of
// the output when it holds its empty value (false, 0, "", an empty list or
// map, an absent optional or pointer).

#include <boost/json/value.hpp>

#include <string>
#include <string_view>
#include <tuple>

namespace veltra::json {

using Value = boost::json::value;
using Object = boost::json::object;
using Array = boost::json::array;

// Text that already holds one encoded JSON value; written as it stands.
struct RawText {
  std::string text;
};

inline constexpr unsigned kOmitEmpty = 1;

template <class C, class M>
struct Field {
  std::string_view name;
  M C::*member;
  unsigned flags = 0;
};
template <class C, class M>
Field(const char*, M C::*) -> Field<C, M>;
template <class C, class M>
Field(const char*, M C::*, unsigned) -> Field<C, M>;

template <class T>
concept Record = requires { T::JsonFields(); };

}  // namespace veltra::json
