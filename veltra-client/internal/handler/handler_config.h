#pragma once
// The part of the server defaults that the request handlers read.

#include <cstdint>
#include <map>
#include <string>

namespace veltra::handler {

struct HandlerConfig {
  // 1: creating a building charges its base cost; any other value: free.
  std::int64_t DeductBuildingCost = 0;
  // Amounts put into a new player's root world.
  std::map<std::string, std::int64_t> InitialResources;
};

}  // namespace veltra::handler
