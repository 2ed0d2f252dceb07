/*
 * Makes new buildings, edits their port lists and copies them; ports are appended without a check
 * for repeated ids and removed one per call, so an id added twice needs two removals.
 */
#include "internal/domain/entity/building.h"

#include <algorithm>
#include <utility>

#include "internal/domain/entity/building_kind.h"
#include "internal/domain/entity/building_status.h"

namespace veltra::entity {
namespace {

// Erasing moves later ports down one place, so indexes and iterators past it go stale.
bool EraseFirst(std::vector<PortConfig>& ports, std::string_view portID) {
  auto it = std::find_if(ports.begin(), ports.end(), [&](const PortConfig& p) { return p.PortID == portID; });
  if (it == ports.end()) return false;
  ports.erase(it);
  return true;
}

}  // namespace

void Building::AddInputPort(std::string portID, std::string resourceID, std::string mirrorPortID) {
  InputPorts.push_back(PortConfig{std::move(portID), std::move(resourceID), std::move(mirrorPortID)});
}

void Building::AddOutputPort(std::string portID, std::string resourceID, std::string mirrorPortID) {
  OutputPorts.push_back(PortConfig{std::move(portID), std::move(resourceID), std::move(mirrorPortID)});
}

bool Building::RemovePort(std::string_view portID) {
  // The || stops at the first hit: an id in both lists loses only its input port.
  return EraseFirst(InputPorts, portID) || EraseFirst(OutputPorts, portID);
}

// Every member is a value (texts, numbers, maps, lists), so the copy shares
// nothing with the original.
std::shared_ptr<Building> Building::Clone() const { return std::make_shared<Building>(*this); }

std::shared_ptr<Building> NewBuilding(std::string id, std::string buildingType, double x, double y) {
  auto b = std::make_shared<Building>();
  b->ID = std::move(id);
  b->Type = std::move(buildingType);
  b->X = x;
  b->Y = y;
  b->Level = 1;
  b->Status = kStatusIdle;
  // Reads b->Type because buildingType has been moved from by now.
  if (b->Type == kKindStorageAccess) b->StorageMode = kStorageModeStore;
  return b;
}

}  // namespace veltra::entity
