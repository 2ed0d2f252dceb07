/*
 * Holds the records that one entry of a file's buildings mapping is read into. Each record lists
 * its YAML keys with pointers to the members they fill, so the struct itself describes its file
 * form. A parsed BuildingDef reaches the game configuration through MergeConfigFile, which sets
 * its group name and moves it in whole, replacing an earlier definition under the same key.
 * PostProcessConfig then converts the producer times once all files are merged.
 */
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
  double RateMultiplier = 0;
  double SpeedMultiplier = 0;
  std::int64_t Capacity = 0;
  std::vector<ResourceAmount> UpgradeCost;

  // Pairs each key with the member it fills; a new member also needs an entry here to be filled
  // from the file.
  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"rate_multiplier", &BuildingLevelDef::RateMultiplier},
                      YamlField{"speed_multiplier", &BuildingLevelDef::SpeedMultiplier},
                      YamlField{"capacity", &BuildingLevelDef::Capacity},
                      YamlField{"upgrade_cost", &BuildingLevelDef::UpgradeCost}};
  }
};

// Members without a key in the file keep the defaults given here, so a zero or empty value does
// not show whether the key was written.
struct BuildingDef {
  // FindBuilding looks up by the key the definition stands under in its file, so this value may
  // differ from the lookup key.
  std::string ID;
  std::string Name;
  std::string Type;  // the kind word in upper case, e.g. "WORLD_GATE"
  std::string Category;
  std::int64_t CategoryPriority = 0;
  std::int64_t BuildingPriority = 0;
  std::string Description;
  std::string Icon;
  std::string BgColor;
  std::string BorderColor;
  std::vector<ResourceAmount> BaseCost;
  // Ordered by the integer key, so iteration runs from the lowest level number to the highest
  // whatever their order in the file.
  std::map<std::int64_t, BuildingLevelDef> Levels;
  // The merge finds this member by its name at compile time; under another name the code would
  // still build, but the group would no longer be set.
  std::string GroupName;  // the file's name, not a key of the definition

  // Present only when the file gives the block. A member shares its type's
  // name, hence the qualified types.
  std::optional<config::CollectorConfig> CollectorConfig;
  std::optional<ManufacturerConfig> Manufacturer;
  std::optional<config::StorageAccessConfig> StorageAccessConfig;
  std::optional<config::ResearchConfig> ResearchConfig;
  std::optional<config::WarehouseConfig> WarehouseConfig;
  // A type of its own, distinct from the ConveyorConfig that holds the top-level conveyor block.
  std::optional<ConveyorBuildingConfig> ConveyorConfig;
  // A positive ProductionTime and the maintenance interval are in seconds after parsing and in
  // milliseconds after PostProcessConfig: 5 becomes 5000.
  std::optional<config::ProducerConfig> ProducerConfig;
  std::optional<config::WorldGateConfig> WorldGateConfig;
  std::optional<config::StorageConfig> StorageConfig;
  std::optional<config::TrashConfig> TrashConfig;

  // GroupName is left out on purpose, since the merge supplies it.
  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"id", &BuildingDef::ID},
                      YamlField{"name", &BuildingDef::Name},
                      YamlField{"type", &BuildingDef::Type},
                      YamlField{"category", &BuildingDef::Category},
                      YamlField{"category_priority", &BuildingDef::CategoryPriority},
                      YamlField{"building_priority", &BuildingDef::BuildingPriority},
                      YamlField{"description", &BuildingDef::Description},
                      YamlField{"icon", &BuildingDef::Icon},
                      YamlField{"bgcolor", &BuildingDef::BgColor},
                      YamlField{"bordercolor", &BuildingDef::BorderColor},
                      YamlField{"base_cost", &BuildingDef::BaseCost},
                      YamlField{"levels", &BuildingDef::Levels},
                      YamlField{"collector_config", &BuildingDef::CollectorConfig},
                      YamlField{"manufacturer_config", &BuildingDef::Manufacturer},
                      YamlField{"storage_access_config", &BuildingDef::StorageAccessConfig},
                      YamlField{"research_config", &BuildingDef::ResearchConfig},
                      YamlField{"warehouse_config", &BuildingDef::WarehouseConfig},
                      YamlField{"conveyor_config", &BuildingDef::ConveyorConfig},
                      YamlField{"producer_config", &BuildingDef::ProducerConfig},
                      YamlField{"world_gate_config", &BuildingDef::WorldGateConfig},
                      YamlField{"storage_config", &BuildingDef::StorageConfig},
                      YamlField{"trash_config", &BuildingDef::TrashConfig}};
  }
};

}  // namespace veltra::config
