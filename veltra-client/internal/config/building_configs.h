/*
 * Plain data blocks, each with a compile-time table that pairs a YAML key with the member it
 * belongs to. A new field needs both the member and a table entry, as the table is the only place
 * here that ties the two together. Numbers start at 0 and strings empty, so within a block such a
 * value does not tell a missing key from one written that way; members that need the difference
 * are std::optional.
 */
#pragma once
// The optional per-kind blocks of a building definition. A definition holds
// a block only when its file gives it; the engine's defaults apply otherwise.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/config/resource_amount.h"
#include "internal/config/yaml_field.h"

namespace veltra::config {

struct CollectorConfig {
  // Optional, so that a list left out differs from a list given as empty.
  std::optional<std::vector<std::string>> AvailableResources;
  double BaseRate = 0;

  // Static, so the table can be read without an object. It is a tuple because the member pointers
  // differ in type and could not share an array.
  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"available_resources", &CollectorConfig::AvailableResources},
                      YamlField{"base_rate", &CollectorConfig::BaseRate}};
  }
};

struct ManufacturerConfig {
  std::string RecipeCategory;
  double SpeedMultiplier = 0;
  std::int64_t InputSlots = 0;
  std::int64_t OutputSlots = 0;
  std::int64_t BufferSize = 0;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"recipe_category", &ManufacturerConfig::RecipeCategory},
                      YamlField{"speed_multiplier", &ManufacturerConfig::SpeedMultiplier},
                      YamlField{"input_slots", &ManufacturerConfig::InputSlots},
                      YamlField{"output_slots", &ManufacturerConfig::OutputSlots},
                      YamlField{"buffer_size", &ManufacturerConfig::BufferSize}};
  }
};

struct StorageAccessConfig {
  std::string DefaultMode;
  double TransferRate = 0;  // units per second

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"default_mode", &StorageAccessConfig::DefaultMode},
                      YamlField{"transfer_rate", &StorageAccessConfig::TransferRate}};
  }
};

// A larger ResearchSpeed means slower research, since it is a duration: 60 with a SpeedMultiplier
// of 1.5 gives 60 / 1.5 = 40 seconds per cycle.
struct ResearchConfig {
  std::int64_t InputSlots = 0;
  double ResearchSpeed = 0;    // seconds per research cycle
  double SpeedMultiplier = 0;  // divides that time

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"input_slots", &ResearchConfig::InputSlots},
                      YamlField{"research_speed", &ResearchConfig::ResearchSpeed},
                      YamlField{"speed_multiplier", &ResearchConfig::SpeedMultiplier}};
  }
};

struct WarehouseConfig {
  std::int64_t BaseCapacity = 0;

  static constexpr auto YamlFields() { return std::tuple{YamlField{"base_capacity", &WarehouseConfig::BaseCapacity}}; }
};

struct ConveyorBuildingConfig {
  double Throughput = 0;

  static constexpr auto YamlFields() { return std::tuple{YamlField{"throughput", &ConveyorBuildingConfig::Throughput}}; }
};

// Interval changes its unit during loading: 60 in the file is 60000 in memory. Code that fills
// this block by hand has to give milliseconds.
struct MaintenanceConfig {
  std::vector<ResourceAmount> Resources;
  std::int64_t Interval = 0;  // seconds in the file, milliseconds once loaded

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"resources", &MaintenanceConfig::Resources},
                      YamlField{"interval", &MaintenanceConfig::Interval}};
  }
};

// ProductionTime is converted like the maintenance interval, so 5 in the file becomes 5000.
struct ProducerConfig {
  std::vector<ResourceAmount> Inputs;
  std::vector<ResourceAmount> Outputs;
  std::int64_t ProductionTime = 0;  // seconds in the file, milliseconds once loaded
  // Empty when the producer has no maintenance block, which differs from a block whose interval is
  // 0. The optional holds the struct by value, so MaintenanceConfig has to be defined above.
  std::optional<MaintenanceConfig> Maintenance;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"inputs", &ProducerConfig::Inputs}, YamlField{"outputs", &ProducerConfig::Outputs},
                      YamlField{"production_time", &ProducerConfig::ProductionTime},
                      YamlField{"maintenance", &ProducerConfig::Maintenance}};
  }
};

struct WorldGateConfig {
  std::int64_t MaxPorts = 0;
  std::int64_t BufferSize = 0;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"max_ports", &WorldGateConfig::MaxPorts},
                      YamlField{"buffer_size", &WorldGateConfig::BufferSize}};
  }
};

// The limit counts for each resource separately: with 500, a world can hold 500 of one resource
// and 500 of another.
struct StorageConfig {
  std::int64_t StorageCapacity = 0;  // per resource, of the world inventory a warehouse fills

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"storage_capacity", &StorageConfig::StorageCapacity}};
  }
};

// The key buffer_size also appears in the manufacturer and world gate blocks; each block has its
// own table, so the three values are independent.
struct TrashConfig {
  std::int64_t BufferSize = 0;

  static constexpr auto YamlFields() { return std::tuple{YamlField{"buffer_size", &TrashConfig::BufferSize}}; }
};

}  // namespace veltra::config
