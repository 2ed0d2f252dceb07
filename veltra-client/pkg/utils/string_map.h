#pragma once
// Maps keyed by identifier text. The hash and equality are transparent, so a
// std::string_view finds an entry without building a std::string: the tick
// looks buildings, resources and definitions up on every pass.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace veltra::utils {

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

template <class V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

}  // namespace veltra::utils
