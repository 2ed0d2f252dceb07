#pragma once
// The consistency check after a load run: a full sync of the root world
// and a save of the whole game must describe a sound workflow in every
// world, and the server's port-pair index must match its conveyors.

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/load/load_player.h"

namespace veltra::load {

// Asks through `player` (which counts the requests); every problem found
// is one text of the result, empty when all is sound. `made` are the
// conveyors the run made; those still in the root world must be refused a
// second time, and those gone must be possible again between the same ports.
std::vector<std::string> CheckFinalState(LoadPlayer& player, const std::vector<MadeConveyor>& made,
                                         const std::filesystem::path& savesDir);

}  // namespace veltra::load
