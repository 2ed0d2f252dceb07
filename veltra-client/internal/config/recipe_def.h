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
  std::string ID;
  std::string Name;
  std::string Category;
  std::vector<ResourceAmount> Inputs;
  std::vector<ResourceAmount> Outputs;
  std::int64_t CraftTime = 0;  // as written in the file; loading leaves it alone
  // Absent when the file gives none; the snapshot writes null then, [] for an empty list.
  std::optional<std::vector<std::string>> RequiredBuilding;
  // Absent or null means no technology unlocks it, which differs from "".
  std::optional<std::string> UnlockTech;
  std::int64_t Proliferator = 0;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"id", &RecipeDef::ID},
                      YamlField{"name", &RecipeDef::Name},
                      YamlField{"category", &RecipeDef::Category},
                      YamlField{"inputs", &RecipeDef::Inputs},
                      YamlField{"outputs", &RecipeDef::Outputs},
                      YamlField{"craft_time", &RecipeDef::CraftTime},
                      YamlField{"required_building", &RecipeDef::RequiredBuilding},
                      YamlField{"unlock_tech", &RecipeDef::UnlockTech},
                      YamlField{"proliferator", &RecipeDef::Proliferator}};
  }
};

}  // namespace veltra::config
