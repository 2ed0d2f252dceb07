#pragma once
// How a game data record names its YAML keys, once:
//
//   static constexpr auto YamlFields() {
//     return std::tuple{YamlField{"max_stack", &ResourceDef::max_stack}};
//   }
//
// The reader in yaml_reader.h walks this list; members without an entry
// (such as a definition's GroupName) are never read from a file.

#include <string_view>

namespace veltra::config {

template <class C, class M>
struct YamlField {
  std::string_view key;
  M C::*member;
};
template <class C, class M>
YamlField(const char*, M C::*) -> YamlField<C, M>;

template <class T>
concept YamlRecord = requires { T::YamlFields(); };

}  // namespace veltra::config
