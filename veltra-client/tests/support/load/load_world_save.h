#pragma once
// The large world a load run ticks: the synthetic game (synthetic_world.h)
// written with the real save encoder into a slot of the server's saves
// folder, so the server gets it by a plain load request.

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "common/error.h"
#include "tests/support/load/synthetic_world.h"

namespace veltra::load {

// The synthetic player's name, id and root world, as the save holds them.
inline constexpr std::string_view kLoadUsername = "bench";
inline constexpr std::string_view kLoadRootWorld = "p1_root";

// Writes a synthetic game (as BuildSyntheticGame made it, perhaps changed
// since) into the slot, creating the saves folder and its index when missing.
Result<void> WriteGameSave(const std::filesystem::path& savesDir, std::string_view slot, const SyntheticGame& game);

// Writes a synthetic game of about `buildings` buildings into the slot
// (creating the saves folder and its index when missing) and returns its
// counts; the player in it is the one BuildSyntheticGame makes.
Result<SyntheticGame> WriteWorldSave(const std::filesystem::path& savesDir, std::string_view slot,
                                     std::size_t buildings);

}  // namespace veltra::load
