#pragma once
// Reading a whole file into memory.

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "common/error.h"

namespace veltra::platform {

// The whole file, or nullopt when it does not exist. A file longer than
// maxBytes fails rather than being read on: callers reading outside input
// set a bound. Errors: "open <path>: ...", "read <path>: ...".
Result<std::optional<std::string>> ReadFileIfExists(
    const std::filesystem::path& path, std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

}  // namespace veltra::platform
