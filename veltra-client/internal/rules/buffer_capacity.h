#pragma once
// How much of one resource a building's buffers take. The tick's figures
// limit conveyor deliveries and decide the full flags of the state push; the
// capacity maps are the limits the interface draws its gauges from, in the
// building detail and the full sync.

#include <cstdint>
#include <optional>
#include <string_view>

#include "internal/config/building_configs.h"
#include "internal/config/game_config.h"
#include "internal/domain/entity/amount_map.h"
#include "internal/domain/entity/building.h"
#include "internal/domain/entity/player.h"
#include "internal/domain/entity/world.h"

namespace veltra::rules {

// A producer (and any kind without a rule of its own) never holds more than
// this of one input or output.
inline constexpr std::int64_t kDefaultBufferCapacity = 6;
// A manufacturer's recipe amounts are multiplied by this when its buffer
// size is not set.
inline constexpr std::int64_t kDefaultManufacturerMultiplier = 10;
// What a warehouse lets the world stock of one resource without a storage
// block.
inline constexpr std::int64_t kDefaultStorageCapacity = 75;
// The upgrade that raises the inventory capacity.
inline constexpr std::string_view kStorageUpgradeID = "仓库容量提升-1";
// A world gate's or trash block's capacity when its game data gives none.
inline constexpr std::int64_t kDefaultBlockCapacity = 100;

// The world stock of one resource up to which a warehouse of this
// definition delivers. Inline: the tick asks once per warehouse.
inline std::int64_t StorageCapacity(const config::BuildingDef& def) noexcept {
  return def.StorageConfig ? def.StorageConfig->StorageCapacity : kDefaultStorageCapacity;
}

// The inventory capacity shown with the world's stock: the storage capacity
// of the warehouse definition, raised when the player applied the storage
// upgrade. No lock.
std::int64_t InventoryCapacity(const config::GameConfig& cfg, const entity::World& world, bool upgraded);

// Takes the player's lock for reading for a research building; the caller
// may hold the building's workflow lock but no world or player lock.
// `def` is the building's definition, already looked up (null when the game
// data has none).
std::int64_t InputBufferCapacity(const config::GameConfig& cfg, const config::BuildingDef* def,
                                 const entity::Player& player, const entity::Building& b, std::string_view resourceID);
// No lock.
std::int64_t OutputBufferCapacity(const config::BuildingDef* def, const entity::Building& b);
// The same, looking the definition up.
std::int64_t getInputBufferCapacity(const config::GameConfig& cfg, const entity::Player& player,
                                    const entity::Building& b, std::string_view resourceID);
std::int64_t getOutputBufferCapacity(const config::GameConfig& cfg, const entity::Building& b,
                                     std::string_view resourceID);

// The research input capacity for the player's active technology; the caller
// holds the player's lock.
std::int64_t ResearchInputCapacityHeld(const config::GameConfig& cfg, const entity::Player& player,
                                       std::string_view resourceID);

struct BuildingCapacity {
  entity::AmountMap input;
  entity::AmountMap output;
};

// The capacity maps below take no lock.

// Each resource of the producer block's inputs and outputs at the producer
// limit; the block's amounts play no part.
BuildingCapacity ProducerCapacity(const config::ProducerConfig& producer);

// The bound recipe's amounts times the manufacturer's buffer size (10 when
// not set); nullopt when the game data has no recipe under that id.
std::optional<BuildingCapacity> ManufacturerCapacity(const config::GameConfig& cfg,
                                                     const config::ManufacturerConfig& manufacturer,
                                                     std::string_view boundRecipe);

// The per-port capacity the interface shows for a gate: its buffer size,
// the default when that is 0.
std::int64_t GatePortCapacity(const config::WorldGateConfig& gate);

}  // namespace veltra::rules
