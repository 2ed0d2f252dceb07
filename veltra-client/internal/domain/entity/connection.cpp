#include "internal/domain/entity/connection.h"

#include <utility>

namespace veltra::entity {

std::shared_ptr<Connection> NewConnection(std::string id, std::string sourceID, std::string targetID,
                                          std::int64_t sourcePortIndex, std::int64_t targetPortIndex,
                                          std::string resourceID) {
  return std::make_shared<Connection>(Connection{std::move(id), std::move(sourceID), std::move(targetID),
                                                 sourcePortIndex, targetPortIndex, std::move(resourceID)});
}

std::string ConnectionKey(std::string_view sourceBuildingID, std::int64_t sourcePortIndex,
                          std::string_view targetBuildingID, std::int64_t targetPortIndex) {
  std::string key;
  key.reserve(sourceBuildingID.size() + targetBuildingID.size() + 24);
  key.append(sourceBuildingID).append(":").append(std::to_string(sourcePortIndex));
  key.append("->").append(targetBuildingID).append(":").append(std::to_string(targetPortIndex));
  return key;
}

std::string ConnectionKey(const Connection& c) {
  return ConnectionKey(c.SourceBuildingID, c.SourcePortIndex, c.TargetBuildingID, c.TargetPortIndex);
}

}  // namespace veltra::entity
