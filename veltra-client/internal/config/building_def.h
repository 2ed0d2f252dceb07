#pragma once
// One building definition of the game data.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/config/building_configs.h"
#include "internal/config/resource_amount.h"
#include "internal/config/yaml_field.h"

namespace veltra::config {

// One entry of a definition's levels; loaded, not read by the server.
struct BuildingLevelDef {
  double rate_multiplier = 0;
  double speed_multiplier = 0;
  std::int64_t capacity = 0;
  std::vector<ResourceAmount> upgrade_cost;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"rate_multiplier", &BuildingLevelDef::rate_multiplier},
                      YamlField{"speed_multiplier", &BuildingLevelDef::speed_multiplier},
                      YamlField{"capacity", &BuildingLevelDef::capacity},
                      YamlField{"upgrade_cost", &BuildingLevelDef::upgrade_cost}};
  }
};

struct BuildingDef {
  std::string id;
  std::string name;
  std::string type;  // the kind word in upper case, e.g. "WORLD_GATE"
  std::string category;
  std::int64_t category_priority = 0;
  std::int64_t building_priority = 0;
  std::string description;
  std::string icon;
  std::string bgcolor;
  std::string bordercolor;
  std::vector<ResourceAmount> base_cost;
  std::map<std::int64_t, BuildingLevelDef> levels;
  std::string GroupName;  // the file's name, not a key of the definition

  std::optional<CollectorConfig> collector_config;
  std::optional<ManufacturerConfig> manufacturer_config;
  std::optional<StorageAccessConfig> storage_access_config;
  std::optional<ResearchConfig> research_config;
  std::optional<WarehouseConfig> warehouse_config;
  std::optional<ConveyorBuildingConfig> conveyor_config;
  std::optional<ProducerConfig> producer_config;
  std::optional<WorldGateConfig> world_gate_config;
  std::optional<StorageConfig> storage_config;
  std::optional<TrashConfig> trash_config;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"id", &BuildingDef::id},
                      YamlField{"name", &BuildingDef::name},
                      YamlField{"type", &BuildingDef::type},
                      YamlField{"category", &BuildingDef::category},
                      YamlField{"category_priority", &BuildingDef::category_priority},
                      YamlField{"building_priority", &BuildingDef::building_priority},
                      YamlField{"description", &BuildingDef::description},
                      YamlField{"icon", &BuildingDef::icon},
                      YamlField{"bgcolor", &BuildingDef::bgcolor},
                      YamlField{"bordercolor", &BuildingDef::bordercolor},
                      YamlField{"base_cost", &BuildingDef::base_cost},
                      YamlField{"levels", &BuildingDef::levels},
                      YamlField{"collector_config", &BuildingDef::collector_config},
                      YamlField{"manufacturer_config", &BuildingDef::manufacturer_config},
                      YamlField{"storage_access_config", &BuildingDef::storage_access_config},
                      YamlField{"research_config", &BuildingDef::research_config},
                      YamlField{"warehouse_config", &BuildingDef::warehouse_config},
                      YamlField{"conveyor_config", &BuildingDef::conveyor_config},
                      YamlField{"producer_config", &BuildingDef::producer_config},
                      YamlField{"world_gate_config", &BuildingDef::world_gate_config},
                      YamlField{"storage_config", &BuildingDef::storage_config},
                      YamlField{"trash_config", &BuildingDef::trash_config}};
  }
};

}  // namespace veltra::config
