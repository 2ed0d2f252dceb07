/*
 * Builds the start-up settings in code, leaving the starting inventory and the save folder empty.
 */
#include "internal/config/client_config.h"

namespace veltra::config {

ClientConfig DefaultClientConfig() {
  return ClientConfig{
      .Host = "127.0.0.1",
      .Port = 0,
      .DeductBuildingCost = 0,
      .InitialResources = {},
      .AutosaveIntervalSec = 60,
      .SaveDir = {},
  };
}

}  // namespace veltra::config
