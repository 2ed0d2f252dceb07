#pragma once
// The building-detail reply (2016): a copy of one building's state with its
// capacities, taken while the caller holds the building's workflow lock, so
// that encoding it later reads nothing live.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json/json.h"
#include "internal/domain/entity/amount_map.h"
#include "internal/domain/entity/port_config.h"
#include "internal/protocol/status_reply.h"

namespace veltra::protocol {

struct BuildingDetail {
  std::int64_t code = kCodeOK;
  std::string message = kOK;
  std::string id;
  std::string type;
  std::string buildingDefId;
  std::string status;
  double craftProgress = 0;
  std::int64_t craftStartTime = 0;
  double researchProgress = 0;
  entity::AmountMap inputBuffer;
  entity::AmountMap outputBuffer;
  std::vector<entity::PortConfig> inputPorts;
  std::vector<entity::PortConfig> outputPorts;
  std::string linkedWorldId;
  std::string storageMode;
  std::string resourceFilter;
  // Only for a world gate whose linked world exists.
  std::optional<std::string> linkedWorldName;
  // The maintenance members: only for a producer whose definition has a
  // maintenance block.
  std::optional<double> maintenanceProgress;
  std::optional<std::int64_t> maintenanceStartTime;
  std::optional<bool> maintenancePaused;
  std::optional<entity::AmountMap> maintenanceBuffer;
  std::optional<std::int64_t> maintenanceInterval;  // ms
  // Only when a capacity rule applies; then both.
  std::optional<entity::AmountMap> inputCapacity;
  std::optional<entity::AmountMap> outputCapacity;

  static constexpr auto JsonFields() {
    using D = BuildingDetail;
    constexpr unsigned opt = json::kOmitEmpty;
    return std::tuple{json::Field{"code", &D::code},
                      json::Field{"message", &D::message},
                      json::Field{"id", &D::id},
                      json::Field{"type", &D::type},
                      json::Field{"buildingDefId", &D::buildingDefId},
                      json::Field{"status", &D::status},
                      json::Field{"craftProgress", &D::craftProgress},
                      json::Field{"craftStartTime", &D::craftStartTime},
                      json::Field{"researchProgress", &D::researchProgress},
                      json::Field{"inputBuffer", &D::inputBuffer},
                      json::Field{"outputBuffer", &D::outputBuffer},
                      json::Field{"inputPorts", &D::inputPorts},
                      json::Field{"outputPorts", &D::outputPorts},
                      json::Field{"linkedWorldId", &D::linkedWorldId},
                      json::Field{"storageMode", &D::storageMode},
                      json::Field{"resourceFilter", &D::resourceFilter},
                      json::Field{"linkedWorldName", &D::linkedWorldName, opt},
                      json::Field{"maintenanceProgress", &D::maintenanceProgress, opt},
                      json::Field{"maintenanceStartTime", &D::maintenanceStartTime, opt},
                      json::Field{"maintenancePaused", &D::maintenancePaused, opt},
                      json::Field{"maintenanceBuffer", &D::maintenanceBuffer, opt},
                      json::Field{"maintenanceInterval", &D::maintenanceInterval, opt},
                      json::Field{"inputCapacity", &D::inputCapacity, opt},
                      json::Field{"outputCapacity", &D::outputCapacity, opt}};
  }
};

}  // namespace veltra::protocol
