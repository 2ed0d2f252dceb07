#pragma once
// Stage 1: the updater as started from the game root hands over to its copy
// in the temporary folder.

#include <string>

namespace veltra::updater {

// Copies the running program to a private folder in the temporary folder and
// starts the copy with --app-dir <appDir> --from-temp on this process's
// console, without waiting for it. Returns the exit status: 0 once the copy
// is started, 1 on a failure (reported on standard output).
int relaunchFromTemp(const std::string& appDir);

}  // namespace veltra::updater
