#pragma once
// The buffer limits the interface draws its gauges from, for the rules that
// the building detail and the full sync share.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "internal/config/building_configs.h"
#include "internal/config/game_config.h"
#include "internal/config/resource_amount.h"
#include "internal/domain/entity/amount_map.h"

namespace veltra::handler {

// A producer never holds more than this of one input or output.
inline constexpr std::int64_t kProducerBufferCapacity = 6;
// A manufacturer's recipe amounts are multiplied by this when its buffer
// size is not set.
inline constexpr std::int64_t kDefaultManufacturerMultiplier = 10;
// A world gate's per-port capacity when its buffer size is not set.
inline constexpr std::int64_t kDefaultWorldGateCapacity = 100;

struct BuildingCapacity {
  entity::AmountMap input;
  entity::AmountMap output;
};

// Each resource of the producer block's inputs and outputs at the producer
// limit; the block's amounts play no part.
BuildingCapacity ProducerCapacity(const config::ProducerConfig& producer);

// The bound recipe's amounts times the manufacturer's buffer size (10 when
// not set); nullopt when the game data has no recipe under that id.
std::optional<BuildingCapacity> ManufacturerCapacity(const config::GameConfig& cfg,
                                                     const config::ManufacturerConfig& manufacturer,
                                                     std::string_view boundRecipe);

}  // namespace veltra::handler
