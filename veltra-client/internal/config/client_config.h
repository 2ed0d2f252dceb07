#pragma once
// The server's fixed start-up defaults; not read from any file.

#include <cstdint>
#include <map>
#include <string>

namespace veltra::config {

struct ClientConfig {
  std::string Host;  // listen address
  std::uint16_t Port = 0;  // 0: the system picks the port
  // Copied into the handlers' configuration; 1 makes building creation
  // charge the base cost.
  std::int64_t DeductBuildingCost = 0;
  // The starting inventory of a new player's root world.
  std::map<std::string, std::int64_t> InitialResources;
  std::int64_t AutosaveIntervalSec = 0;
  std::string SaveDir;  // set by the start-up to the saves folder
};

// Host "127.0.0.1", port 0, no building cost, no starting resources, an
// autosave every 60 s, SaveDir left for the start-up.
ClientConfig DefaultClientConfig();

}  // namespace veltra::config
