#pragma once
// The small text files of the scenario folders and the per-user folder
// (About.yaml, settings.json, mods-config.json).

#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.h"

namespace veltra::config {

// The whole file; a missing file fails like any other.
Result<std::string> ReadTextFile(const std::filesystem::path& path);

// Creates the file's folder and its missing parents, then replaces the file
// through a temporary file, so a crash never leaves it truncated (the next
// start would otherwise replace it with the defaults).
Result<void> WriteTextFile(const std::filesystem::path& path, std::string_view text);

}  // namespace veltra::config
