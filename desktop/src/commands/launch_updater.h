#pragma once
// Starts the updater beside the program and asks the application to exit.

#include <filesystem>
#include <functional>

#include "common/error.h"
#include "desktop/src/commands/answer.h"

namespace veltra::commands {

// Asks the application to exit with a code; false when refused.
using RequestExit = std::function<bool(int code)>;

// Starts <folder of exePath>/updater with "--app-dir" and that folder, lets
// go of it, then asks for exit with code 0 and answers null.
Answer LaunchUpdater(const Result<std::filesystem::path>& exePath, const RequestExit& exit);

}  // namespace veltra::commands
