#pragma once
// The real server as the fault tests run it: the play-through game data and
// a per-user folder that outlives each server process, so saves made by one
// run meet the next.

#include <filesystem>
#include <memory>

#include "common/error.h"
#include "tests/support/server_process.h"

namespace veltra::faults {

inline Result<std::unique_ptr<test_support::ServerProcess>> StartServerOn(const std::filesystem::path& configHome) {
  const std::filesystem::path game = std::filesystem::path(VELTRA_FIXTURES_DIR) / "wiring";
  return test_support::ServerProcess::Start(
      {.args = {"--data-dir", (game / "Data").string(), "--mods-dir", (game / "Mods").string()},
       .env = {{"XDG_CONFIG_HOME", configHome.string()}}});
}

}  // namespace veltra::faults
