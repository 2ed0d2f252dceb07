#pragma once
// The per-user folders the programs keep their files in, in the freedesktop
// layout that stands in for the Windows known folders.

#include <filesystem>

#include "common/error.h"

namespace veltra::platform {

// "Roaming application data": $XDG_CONFIG_HOME when set and absolute, else
// $HOME/.config; an error when neither is available.
Result<std::filesystem::path> RoamingAppDataDir();

// "Local application data": $XDG_DATA_HOME when set and absolute, else
// $HOME/.local/share; an error when neither is available.
Result<std::filesystem::path> LocalAppDataDir();

// $TMPDIR when set, else /tmp.
std::filesystem::path TempDir();

}  // namespace veltra::platform
