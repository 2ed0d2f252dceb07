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
  std::optional<std::vector<std::string>> available_resources;
  double base_rate = 0;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"available_resources", &CollectorConfig::available_resources},
                      YamlField{"base_rate", &CollectorConfig::base_rate}};
  }
};

struct ManufacturerConfig {
  std::string recipe_category;
  double speed_multiplier = 0;
  std::int64_t input_slots = 0;
  std::int64_t output_slots = 0;
  std::int64_t buffer_size = 0;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"recipe_category", &ManufacturerConfig::recipe_category},
                      YamlField{"speed_multiplier", &ManufacturerConfig::speed_multiplier},
                      YamlField{"input_slots", &ManufacturerConfig::input_slots},
                      YamlField{"output_slots", &ManufacturerConfig::output_slots},
                      YamlField{"buffer_size", &ManufacturerConfig::buffer_size}};
  }
};

struct StorageAccessConfig {
  std::string default_mode;
  double transfer_rate = 0;  // units per second

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"default_mode", &StorageAccessConfig::default_mode},
                      YamlField{"transfer_rate", &StorageAccessConfig::transfer_rate}};
  }
};

struct ResearchConfig {
  std::int64_t input_slots = 0;
  double research_speed = 0;    // seconds per research cycle
  double speed_multiplier = 0;  // divides that time

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"input_slots", &ResearchConfig::input_slots},
                      YamlField{"research_speed", &ResearchConfig::research_speed},
                      YamlField{"speed_multiplier", &ResearchConfig::speed_multiplier}};
  }
};

struct WarehouseConfig {
  std::int64_t base_capacity = 0;

  static constexpr auto YamlFields() { return std::tuple{YamlField{"base_capacity", &WarehouseConfig::base_capacity}}; }
};

struct ConveyorBuildingConfig {
  double throughput = 0;

  static constexpr auto YamlFields() { return std::tuple{YamlField{"throughput", &ConveyorBuildingConfig::throughput}}; }
};

struct MaintenanceConfig {
  std::vector<ResourceAmount> resources;
  std::int64_t interval = 0;  // seconds in the file, milliseconds once loaded

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"resources", &MaintenanceConfig::resources},
                      YamlField{"interval", &MaintenanceConfig::interval}};
  }
};

struct ProducerConfig {
  std::vector<ResourceAmount> inputs;
  std::vector<ResourceAmount> outputs;
  std::int64_t production_time = 0;  // seconds in the file, milliseconds once loaded
  std::optional<MaintenanceConfig> maintenance;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"inputs", &ProducerConfig::inputs}, YamlField{"outputs", &ProducerConfig::outputs},
                      YamlField{"production_time", &ProducerConfig::production_time},
                      YamlField{"maintenance", &ProducerConfig::maintenance}};
  }
};

struct WorldGateConfig {
  std::int64_t max_ports = 0;
  std::int64_t buffer_size = 0;

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"max_ports", &WorldGateConfig::max_ports},
                      YamlField{"buffer_size", &WorldGateConfig::buffer_size}};
  }
};

struct StorageConfig {
  std::int64_t storage_capacity = 0;  // per resource, of the world inventory a warehouse fills

  static constexpr auto YamlFields() {
    return std::tuple{YamlField{"storage_capacity", &StorageConfig::storage_capacity}};
  }
};

struct TrashConfig {
  std::int64_t buffer_size = 0;

  static constexpr auto YamlFields() { return std::tuple{YamlField{"buffer_size", &TrashConfig::buffer_size}}; }
};

}  // namespace veltra::config
