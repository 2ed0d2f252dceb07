#pragma once
// An amount of one resource: every cost, input and output list, and the
// starting inventory of a child world.

#include <cstdint>
#include <string>
#include <tuple>

#include "internal/config/yaml_field.h"

namespace veltra::config {

struct ResourceAmount {
  std::string ResourceID;
  std::int64_t Amount = 0;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"resource_id", &ResourceAmount::ResourceID},
                      YamlField{"amount", &ResourceAmount::Amount}};
  }
};

// The top-level default_resources entries have the same two keys.
using DefaultResourceConfig = ResourceAmount;

}  // namespace veltra::config
