#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace veltra::entity {

// One conveyor from an output port of one building to an input port of
// another, carrying one resource. Guarded by its workflow's Mu. While the
// conveyor is in a workflow its ID and port fields stay as they are: the
// workflow finds it by them; and its resource is changed through
// Workflow::SetConnectionResource alone, which makes a new revision (a
// save's copy relies on it).
struct Connection {
  std::string ID;
  std::string SourceBuildingID;
  std::string TargetBuildingID;
  // Port numbers only identify the conveyor (the workflow's port-pair index).
  std::int64_t SourcePortIndex = 0;
  std::int64_t TargetPortIndex = 0;
  // Empty text carries nothing.
  std::string ResourceID;

  friend bool operator==(const Connection&, const Connection&) = default;
};

std::shared_ptr<Connection> NewConnection(std::string id, std::string sourceID, std::string targetID,
                                          std::int64_t sourcePortIndex, std::int64_t targetPortIndex,
                                          std::string resourceID);

// What makes two conveyors the same in a workflow: source building and port,
// target building and port. Views into the texts it was made from.
struct PortPair {
  std::string_view SourceBuildingID;
  std::int64_t SourcePortIndex = 0;
  std::string_view TargetBuildingID;
  std::int64_t TargetPortIndex = 0;

  friend bool operator==(const PortPair&, const PortPair&) = default;
};

PortPair PortsOf(const Connection& c) noexcept;
std::size_t HashPorts(const PortPair& p) noexcept;

}  // namespace veltra::entity
