#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace veltra::entity {

// One conveyor from an output port of one building to an input port of
// another, carrying one resource. Guarded by its workflow's Mu.
struct Connection {
  std::string ID;
  std::string SourceBuildingID;
  std::string TargetBuildingID;
  // Port numbers only identify the conveyor (the workflow's index key).
  std::int64_t SourcePortIndex = 0;
  std::int64_t TargetPortIndex = 0;
  // Empty text carries nothing.
  std::string ResourceID;

  friend bool operator==(const Connection&, const Connection&) = default;
};

std::shared_ptr<Connection> NewConnection(std::string id, std::string sourceID, std::string targetID,
                                          std::int64_t sourcePortIndex, std::int64_t targetPortIndex,
                                          std::string resourceID);

// The workflow's index key of a port pair: "a:0->b:1".
std::string ConnectionKey(std::string_view sourceBuildingID, std::int64_t sourcePortIndex,
                          std::string_view targetBuildingID, std::int64_t targetPortIndex);
std::string ConnectionKey(const Connection& c);

}  // namespace veltra::entity
