#pragma once
// One recipe of the game data.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/config/resource_amount.h"
#include "internal/config/yaml_field.h"

namespace veltra::config {

struct RecipeDef {
  std::string id;
  std::string name;
  std::string category;
  std::vector<ResourceAmount> inputs;
  std::vector<ResourceAmount> outputs;
  std::int64_t craft_time = 0;  // as written in the file; loading leaves it alone
  // Absent when the file gives none; the snapshot writes null then, [] for an empty list.
  std::optional<std::vector<std::string>> required_building;
  // Absent or null means no technology unlocks it, which differs from "".
  std::optional<std::string> unlock_tech;
  std::int64_t proliferator = 0;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"id", &RecipeDef::id},
                      YamlField{"name", &RecipeDef::name},
                      YamlField{"category", &RecipeDef::category},
                      YamlField{"inputs", &RecipeDef::inputs},
                      YamlField{"outputs", &RecipeDef::outputs},
                      YamlField{"craft_time", &RecipeDef::craft_time},
                      YamlField{"required_building", &RecipeDef::required_building},
                      YamlField{"unlock_tech", &RecipeDef::unlock_tech},
                      YamlField{"proliferator", &RecipeDef::proliferator}};
  }
};

}  // namespace veltra::config
