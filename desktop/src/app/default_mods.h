#pragma once
// The per-user copy of the default mods, made once on the first start.

#include <filesystem>

#include "common/error.h"

namespace veltra::app {

// Copies the folder tree; the first error ends the copy, and what was copied
// until then stays. Only folders and regular files are copied: links and
// special files are skipped, never followed, so a link in the shipped mods
// cannot pull files from elsewhere into the player's folder.
Result<void> copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& destination);

// The mods folder M for the server, given S = E/Mods and the roaming folder
// (when the system reports it). Copies S to <roaming>/veltra-client/Mods
// while that copy does not exist yet, and logs the outcome.
std::filesystem::path ResolveModsDir(const std::filesystem::path& shippedMods,
                                     const Result<std::filesystem::path>& roaming);

}  // namespace veltra::app
