/*
 * Models the game data as nested value records that end in GameConfigSnapshot, which
 * FullSyncResponse carries as its gameConfig member. The records own their texts and lists, so
 * nothing in them points back into the loaded definitions. Each JsonFields table names the keys of
 * one level, and nested records are reached through the tables of their own types. The member's
 * type and its kOmitEmpty flag together decide whether a missing value becomes an empty list, null
 * or no key at all.
 */
#pragma once
// The game data as the interface receives it with every full sync: the
// resources, recipes, building definitions and technologies from which it
// draws its building list, recipe choices and tech tree.
//
// Lists of amounts are built afresh and are [] when empty; lists of texts
// copied from a definition are null when the definition gives none. Members
// that only some definitions carry are left out otherwise.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json/json.h"
#include "internal/protocol/amount_entry.h"

namespace veltra::protocol {

using TextList = std::optional<std::vector<std::string>>;

// No field has kOmitEmpty, so an empty icon is still sent as "" here, whereas BuildingDefSnapshot
// leaves an empty icon out.
struct ResourceSnapshot {
  std::string id;
  std::string name;
  std::string category;
  std::string icon;
  std::int64_t maxStack = 0;

  static constexpr auto JsonFields() {
    using S = ResourceSnapshot;
    return std::tuple{json::Field{"id", &S::id}, json::Field{"name", &S::name}, json::Field{"category", &S::category},
                      json::Field{"icon", &S::icon}, json::Field{"maxStack", &S::maxStack}};
  }
};

struct RecipeSnapshot {
  std::string id;
  std::string name;
  std::string category;
  // Sent as [] for a recipe that consumes nothing, so a reader can loop over it without a null
  // check.
  std::vector<AmountEntry> inputs;
  std::vector<AmountEntry> outputs;
  std::int64_t craftTime = 0;
  // Unlike inputs and outputs this can be null: an unset TextList is written as null, a set but
  // empty one as []. Readers must check for null before looping.
  TextList requiredBuilding;
  std::int64_t proliferator = 0;
  // Only when the recipe names one; an empty text counts as named.
  std::optional<std::string> unlockTech;

  static constexpr auto JsonFields() {
    using S = RecipeSnapshot;
    // For unlockTech the flag tests whether the optional is set, not the text inside it: an unset
    // value drops the key, while a set empty text is sent as "".
    return std::tuple{json::Field{"id", &S::id},
                      json::Field{"name", &S::name},
                      json::Field{"category", &S::category},
                      json::Field{"inputs", &S::inputs},
                      json::Field{"outputs", &S::outputs},
                      json::Field{"craftTime", &S::craftTime},
                      json::Field{"requiredBuilding", &S::requiredBuilding},
                      json::Field{"proliferator", &S::proliferator},
                      json::Field{"unlockTech", &S::unlockTech, json::kOmitEmpty}};
  }
};

struct CollectorSnapshot {
  // Null and [] are different values here, so code that fills the record must leave the optional
  // unset when the definition has no list rather than assign an empty one.
  TextList availableResources;
  double baseRate = 0;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"availableResources", &CollectorSnapshot::availableResources},
                      json::Field{"baseRate", &CollectorSnapshot::baseRate}};
  }
};

// Whether this block is sent is decided by the optional in BuildingDefSnapshot; once it is present
// all four keys are written, zeros included.
struct ManufacturerSnapshot {
  std::string recipeCategory;
  double speedMultiplier = 0;
  std::int64_t inputSlots = 0;
  std::int64_t outputSlots = 0;

  static constexpr auto JsonFields() {
    using S = ManufacturerSnapshot;
    return std::tuple{json::Field{"recipeCategory", &S::recipeCategory},
                      json::Field{"speedMultiplier", &S::speedMultiplier}, json::Field{"inputSlots", &S::inputSlots},
                      json::Field{"outputSlots", &S::outputSlots}};
  }
};

struct MaintenanceSnapshot {
  std::vector<AmountEntry> resources;
  // Same unit as productionTime in ProducerSnapshot, so 60000 here is one minute and 1500 there is
  // a second and a half.
  std::int64_t interval = 0;  // ms

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"resources", &MaintenanceSnapshot::resources},
                      json::Field{"interval", &MaintenanceSnapshot::interval}};
  }
};

struct ProducerSnapshot {
  std::vector<AmountEntry> inputs;
  std::vector<AmountEntry> outputs;
  std::int64_t productionTime = 0;  // ms
  // Unset means the producer has no maintenance block and the key is dropped; a set block with no
  // resources is still sent, with "resources":[].
  std::optional<MaintenanceSnapshot> maintenance;

  static constexpr auto JsonFields() {
    using S = ProducerSnapshot;
    return std::tuple{json::Field{"inputs", &S::inputs}, json::Field{"outputs", &S::outputs},
                      json::Field{"productionTime", &S::productionTime},
                      json::Field{"maintenance", &S::maintenance, json::kOmitEmpty}};
  }
};

struct WorldGateSnapshot {
  std::int64_t maxPorts = 0;
  std::int64_t bufferSize = 0;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"maxPorts", &WorldGateSnapshot::maxPorts},
                      json::Field{"bufferSize", &WorldGateSnapshot::bufferSize}};
  }
};

struct TrashSnapshot {
  std::int64_t bufferSize = 0;

  static constexpr auto JsonFields() { return std::tuple{json::Field{"bufferSize", &TrashSnapshot::bufferSize}}; }
};

// Stays an object even with a single member, so the interface reads conveyorConfig.throughput and
// further keys can be added without changing the shape.
struct ConveyorSnapshot {
  double throughput = 0;

  static constexpr auto JsonFields() { return std::tuple{json::Field{"throughput", &ConveyorSnapshot::throughput}}; }
};

// Nothing in the record ties type to the six optional config blocks or limits how many are set, so
// the code that fills it must keep them consistent with the definition.
struct BuildingDefSnapshot {
  std::string id;
  std::string name;
  std::string type;  // the type word as the game data writes it
  std::string groupName;
  std::string category;
  // Both priorities are written without kOmitEmpty, so a priority of 0 arrives as 0 and not as a
  // missing key.
  std::int64_t categoryPriority = 0;
  std::int64_t buildingPriority = 0;
  // The one list of amounts in these records that disappears when empty; recipe inputs and
  // outputs, maintenance resources and researchCost are sent as [] instead.
  std::vector<AmountEntry> baseCost;  // left out when empty
  std::string bgcolor;
  std::string bordercolor;
  std::string icon;
  std::optional<CollectorSnapshot> collectorConfig;
  std::optional<ManufacturerSnapshot> manufacturerConfig;
  std::optional<ProducerSnapshot> producerConfig;
  std::optional<WorldGateSnapshot> worldGateConfig;
  std::optional<TrashSnapshot> trashConfig;
  std::optional<ConveyorSnapshot> conveyorConfig;

  static constexpr auto JsonFields() {
    using S = BuildingDefSnapshot;
    // Shortens the flag for the last ten fields; the first seven are always written. For the plain
    // texts and baseCost it drops an empty value, for the config blocks an unset optional. A
    // conveyor with no icon and a throughput of 0 thus loses its icon key but keeps
    // "conveyorConfig":{"throughput":0}.
    constexpr unsigned opt = json::kOmitEmpty;
    return std::tuple{json::Field{"id", &S::id},
                      json::Field{"name", &S::name},
                      json::Field{"type", &S::type},
                      json::Field{"groupName", &S::groupName},
                      json::Field{"category", &S::category},
                      json::Field{"categoryPriority", &S::categoryPriority},
                      json::Field{"buildingPriority", &S::buildingPriority},
                      json::Field{"baseCost", &S::baseCost, opt},
                      json::Field{"bgcolor", &S::bgcolor, opt},
                      json::Field{"bordercolor", &S::bordercolor, opt},
                      json::Field{"icon", &S::icon, opt},
                      json::Field{"collectorConfig", &S::collectorConfig, opt},
                      json::Field{"manufacturerConfig", &S::manufacturerConfig, opt},
                      json::Field{"producerConfig", &S::producerConfig, opt},
                      json::Field{"worldGateConfig", &S::worldGateConfig, opt},
                      json::Field{"trashConfig", &S::trashConfig, opt},
                      json::Field{"conveyorConfig", &S::conveyorConfig, opt}};
  }
};

// Neither key is omitted, so when only one list has entries the other still appears: recipes of
// "r1" and no buildings list give {"recipes":["r1"],"buildings":null}.
struct TechUnlocksSnapshot {
  TextList recipes;
  TextList buildings;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field{"recipes", &TechUnlocksSnapshot::recipes},
                      json::Field{"buildings", &TechUnlocksSnapshot::buildings}};
  }
};

// The record does not enforce the rule for unlocks; the code that fills it must look at both lists
// and leave the optional unset when neither has an entry.
struct TechSnapshot {
  std::string id;
  std::string name;
  std::string groupName;
  std::string description;
  std::int64_t tier = 0;
  std::vector<AmountEntry> researchCost;
  TextList prerequisites;
  // Only when at least one of the two lists is not empty.
  std::optional<TechUnlocksSnapshot> unlocks;

  static constexpr auto JsonFields() {
    using S = TechSnapshot;
    return std::tuple{json::Field{"id", &S::id},
                      json::Field{"name", &S::name},
                      json::Field{"groupName", &S::groupName},
                      json::Field{"description", &S::description},
                      json::Field{"tier", &S::tier},
                      json::Field{"researchCost", &S::researchCost},
                      json::Field{"prerequisites", &S::prerequisites},
                      json::Field{"unlocks", &S::unlocks, json::kOmitEmpty}};
  }
};

// One entry per definition, in no particular order.
struct GameConfigSnapshot {
  // With no order promised, entries in these four lists must be found by id, never by index.
  std::vector<ResourceSnapshot> resources;
  std::vector<RecipeSnapshot> recipes;
  // Building definitions, not placed buildings; those go under the full-sync reply's own top-level
  // "buildings" key, outside gameConfig.
  std::vector<BuildingDefSnapshot> buildings;
  std::vector<TechSnapshot> techs;

  static constexpr auto JsonFields() {
    using S = GameConfigSnapshot;
    return std::tuple{json::Field{"resources", &S::resources}, json::Field{"recipes", &S::recipes},
                      json::Field{"buildings", &S::buildings}, json::Field{"techs", &S::techs}};
  }
};

}  // namespace veltra::protocol
