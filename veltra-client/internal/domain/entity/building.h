#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/domain/entity/amount_map.h"
#include "internal/domain/entity/port_config.h"

namespace veltra::entity {

// One building of a workflow. Plain data: every field, port lists and
// buffers included, is guarded by the workflow's Mu, and the operations
// below expect the caller to hold it for writing (reading for Clone).
//
// Maps are always present (an empty map, never an absent one), so the tick
// reaches the buffers without a check.
struct Building {
  std::string ID;
  // Kind word (building_kind.h).
  std::string Type;
  // Definition id in the current game data; the tick looks it up every tick.
  std::string BuildingDefID;
  std::int64_t Level = 1;
  double X = 0;
  double Y = 0;
  // Status word (building_status.h).
  std::string Status;
  AmountMap InputBuffer;
  AmountMap OutputBuffer;
  std::string ResourceType;
  std::string BoundRecipe;
  // Fraction of the current production cycle done; 0: no cycle under way.
  double CraftProgress = 0;
  double CraftAccum = 0;  // carried only
  std::int64_t CraftStartTime = 0;  // Unix ms
  std::string StorageMode;
  std::string ResourceFilter;
  std::string TechID;
  double ResearchProgress = 0;
  // Fraction of the current research cycle done.
  double ResearchAccum = 0;
  AmountMap ConsumedResources;
  std::int64_t Capacity = 0;  // carried only
  AmountMap Stored;  // carried only
  AmountMap ManualConsumedInputs;  // carried only
  std::string LinkedWorldID;
  std::string MirrorBuildingID;
  std::vector<PortConfig> InputPorts;
  std::vector<PortConfig> OutputPorts;
  double MaintenanceProgress = 0;
  double MaintenanceAccum = 0;  // carried only
  AmountMap MaintenanceBuffer;  // carried only
  std::int64_t MaintenanceStartTime = 0;  // Unix ms; 0 when no maintenance is paid
  bool MaintenancePaused = false;
  // Beside the other flag, so the two share one word of padding.
  bool IsManualActive = false;  // carried only

  void AddInputPort(std::string portID, std::string resourceID, std::string mirrorPortID);
  void AddOutputPort(std::string portID, std::string resourceID, std::string mirrorPortID);
  // Removes the first port with that id, input ports first, keeping the
  // order of the rest; false when neither list has it.
  bool RemovePort(std::string_view portID);
  // A copy sharing nothing with this building.
  std::shared_ptr<Building> Clone() const;

  friend bool operator==(const Building&, const Building&) = default;
};

// Level 1, status "idle", empty maps and port lists, StorageMode "store" for
// a storage access; the caller sets BuildingDefID (and a gate's link fields).
std::shared_ptr<Building> NewBuilding(std::string id, std::string buildingType, double x, double y);

}  // namespace veltra::entity
