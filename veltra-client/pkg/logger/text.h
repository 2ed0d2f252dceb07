#pragma once
// The default text form of log operands: texts unchanged, integers in
// decimal, flags as true/false, errors as their text (an absent error as
// "<nil>"), time spans in the short form with unit letters (200ms, 1m0s).

#include <charconv>
#include <chrono>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/error.h"

namespace veltra::logger {

std::string FormatDuration(std::chrono::nanoseconds d);

template <class T>
struct IsDuration : std::false_type {};
template <class R, class P>
struct IsDuration<std::chrono::duration<R, P>> : std::true_type {};

template <class T>
constexpr bool IsText() {
  return std::convertible_to<const T&, std::string_view>;
}

template <class T>
void AppendText(std::string& out, const T& v) {
  if constexpr (std::convertible_to<const T&, std::string_view>) {
    out.append(std::string_view(v));
  } else if constexpr (std::same_as<T, bool>) {
    out.append(v ? "true" : "false");
  } else if constexpr (std::is_arithmetic_v<T>) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
  } else if constexpr (std::same_as<T, Error>) {
    out.append(v.text);
  } else if constexpr (std::same_as<T, std::optional<Error>>) {
    out.append(v ? std::string_view(v->text) : std::string_view("<nil>"));
  } else if constexpr (IsDuration<T>::value) {
    out.append(FormatDuration(std::chrono::duration_cast<std::chrono::nanoseconds>(v)));
  } else {
    static_assert(sizeof(T) == 0, "no text form for this log operand");
  }
}

// Operands joined by single spaces (Info, Warn, Error, Debug).
template <class... A>
std::string JoinSpaced(const A&... args) {
  std::string out;
  bool first = true;
  ((out.append(first ? "" : " "), first = false, AppendText(out, args)), ...);
  return out;
}

// Fatal's form: a space only between two neighbours that are both not texts.
template <class... A>
std::string JoinFatal(const A&... args) {
  std::string out;
  bool prev_text = true;
  bool first = true;
  (
      [&] {
        const bool text = IsText<A>();
        if (!first && !text && !prev_text) out += ' ';
        AppendText(out, args);
        prev_text = text;
        first = false;
      }(),
      ...);
  return out;
}

}  // namespace veltra::logger
