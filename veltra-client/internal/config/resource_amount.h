#pragma once
// An amount of one resource: every cost, input and output list, and the
// starting inventory of a child world.

#include <cstdint>
#include <string>
#include <tuple>

#include "internal/config/yaml_field.h"

namespace veltra::config {

struct ResourceAmount {
  std::string resource_id;
  std::int64_t amount = 0;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"resource_id", &ResourceAmount::resource_id},
                      YamlField{"amount", &ResourceAmount::amount}};
  }
};

// The top-level default_resources entries have the same two keys.
using DefaultResourceConfig = ResourceAmount;

}  // namespace veltra::config
