#pragma once
// Stage 2: the update itself, run from the temporary copy.

#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

#include "common/platform/executable_path.h"
#include "updater/process_list.h"

namespace veltra::updater {

struct UpdateSettings {
  // The desktop program: the image name waited for and the file started again.
  std::string desktopName = "Veltrafab" + std::string(platform::kExeSuffix);
  WaitLimits wait;
  std::optional<std::string> searchPath;   // none: $PATH
  int inputFd = STDIN_FILENO;              // read by the pause
  int consoleFd = STDOUT_FILENO;
};

// Waits for the desktop program, brings the game root to origin/main, removes
// the backup and untracked files and starts the desktop program again.
// Returns the exit status: 0 on success, 1 after a failure (which pauses).
int runUpdate(const std::filesystem::path& appDir, const UpdateSettings& settings = {});

}  // namespace veltra::updater
