#pragma once
// One building as the full sync lists it: a copy of its state, taken while
// the caller holds the building's workflow lock, so that encoding it later
// reads nothing live.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json/json.h"
#include "internal/domain/entity/amount_map.h"
#include "internal/domain/entity/port_config.h"
#include "internal/protocol/position.h"

namespace veltra::protocol {

struct BuildingEntry {
  std::string id;
  std::string type;  // the kind word
  std::string buildingDefId;
  Position position;
  std::int64_t level = 0;
  std::string status;
  std::string resourceType;
  std::string boundRecipe;
  double craftProgress = 0;
  std::int64_t craftStartTime = 0;
  double researchProgress = 0;
  std::string storageMode;
  std::string resourceFilter;
  std::string techId;
  entity::AmountMap inputBuffer;
  entity::AmountMap outputBuffer;
  std::vector<entity::PortConfig> inputPorts;
  std::vector<entity::PortConfig> outputPorts;
  std::string linkedWorldId;
  std::string mirrorBuildingId;
  // Only for a world gate whose linked world exists.
  std::optional<std::string> linkedWorldName;
  // Only for a world gate that leads to the current world's parent.
  bool isEntry = false;
  // Only when the definition gives a rule for them.
  std::optional<entity::AmountMap> inputCapacity;
  std::optional<entity::AmountMap> outputCapacity;

  static constexpr auto JsonFields() {
    using E = BuildingEntry;
    constexpr unsigned opt = json::kOmitEmpty;
    return std::tuple{json::Field{"id", &E::id},
                      json::Field{"type", &E::type},
                      json::Field{"buildingDefId", &E::buildingDefId},
                      json::Field{"position", &E::position},
                      json::Field{"level", &E::level},
                      json::Field{"status", &E::status},
                      json::Field{"resourceType", &E::resourceType},
                      json::Field{"boundRecipe", &E::boundRecipe},
                      json::Field{"craftProgress", &E::craftProgress},
                      json::Field{"craftStartTime", &E::craftStartTime},
                      json::Field{"researchProgress", &E::researchProgress},
                      json::Field{"storageMode", &E::storageMode},
                      json::Field{"resourceFilter", &E::resourceFilter},
                      json::Field{"techId", &E::techId},
                      json::Field{"inputBuffer", &E::inputBuffer},
                      json::Field{"outputBuffer", &E::outputBuffer},
                      json::Field{"inputPorts", &E::inputPorts},
                      json::Field{"outputPorts", &E::outputPorts},
                      json::Field{"linkedWorldId", &E::linkedWorldId},
                      json::Field{"mirrorBuildingId", &E::mirrorBuildingId},
                      json::Field{"linkedWorldName", &E::linkedWorldName, opt},
                      json::Field{"isEntry", &E::isEntry, opt},
                      json::Field{"inputCapacity", &E::inputCapacity, opt},
                      json::Field{"outputCapacity", &E::outputCapacity, opt}};
  }
};

}  // namespace veltra::protocol
