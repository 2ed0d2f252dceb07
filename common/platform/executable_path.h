#pragma once
// Where the running program's own file is.

#include <filesystem>
#include <string_view>

#include "common/error.h"

namespace veltra::platform {

// Executable file names carry ".exe" only on Windows.
#ifdef _WIN32
inline constexpr std::string_view kExeSuffix = ".exe";
#else
inline constexpr std::string_view kExeSuffix = "";
#endif

// The running executable's path with symbolic links resolved.
Result<std::filesystem::path> ExecutablePath();

}  // namespace veltra::platform
