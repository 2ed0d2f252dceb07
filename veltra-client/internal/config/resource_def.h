#pragma once
// One resource of the game data. The server reads none of these fields; they
// are passed on to the interface.

#include <cstdint>
#include <string>
#include <tuple>

#include "internal/config/yaml_field.h"

namespace veltra::config {

struct ResourceDef {
  std::string id;
  std::string name;
  std::string category;
  std::string icon;
  std::int64_t max_stack = 0;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"id", &ResourceDef::id}, YamlField{"name", &ResourceDef::name},
                      YamlField{"category", &ResourceDef::category}, YamlField{"icon", &ResourceDef::icon},
                      YamlField{"max_stack", &ResourceDef::max_stack}};
  }
};

}  // namespace veltra::config
