#pragma once
// One resource of the game data. The server reads none of these fields; they
// are passed on to the interface.

#include <cstdint>
#include <string>
#include <tuple>

#include "internal/config/yaml_field.h"

namespace veltra::config {

struct ResourceDef {
  std::string ID;
  std::string Name;
  std::string Category;
  std::string Icon;
  std::int64_t MaxStack = 0;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"id", &ResourceDef::ID}, YamlField{"name", &ResourceDef::Name},
                      YamlField{"category", &ResourceDef::Category}, YamlField{"icon", &ResourceDef::Icon},
                      YamlField{"max_stack", &ResourceDef::MaxStack}};
  }
};

}  // namespace veltra::config
