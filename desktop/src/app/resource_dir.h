#pragma once
// Where the game data, the default mods and the media are taken from.

#include <filesystem>
#include <optional>

namespace veltra::app {

// Whether the system reports the path as present (file, folder or other).
bool PathExists(const std::filesystem::path& path);

// Removes a leading "\\?\" (the Windows long-path form; never produced on Linux).
std::filesystem::path strip_verbatim_prefix(const std::filesystem::path& path);

// The effective resource folder E for the resource folder R (prefix already
// removed) and the running executable's path when the system reports it:
// R when R/Data exists; R/resources when R/resources/Data exists; the
// executable's folder when it differs from R and holds Data; else R.
std::filesystem::path EffectiveResourceDir(const std::filesystem::path& r,
                                           const std::optional<std::filesystem::path>& exePath);

}  // namespace veltra::app
