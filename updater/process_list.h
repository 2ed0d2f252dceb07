#pragma once
// Whether the desktop program is still running, from the kernel's process
// table, and the wait for it to end.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "updater/log.h"

namespace veltra::updater {

// One line "<name> <pid>" for each live process whose executable name equals
// imageName, ignoring ASCII letter case. The name is the process's command
// name or, since that is cut at 15 characters, its program file's base name.
// Exited processes not yet reaped by their parent are not listed.
std::string ListProcesses(std::string_view imageName,
                          const std::filesystem::path& proc = "/proc");

// True when the listing shows imageName, ignoring letter case.
bool isProcessRunning(std::string_view imageName);

struct WaitLimits {
  std::chrono::milliseconds poll{500};
  std::chrono::milliseconds limit{30'000};  // from the start of the wait
};

// Returns once no process of that name is listed, or when the limit has
// passed (with a warning: the update goes on either way).
void waitForProcessExit(Log& log, std::string_view imageName, WaitLimits limits = {});

}  // namespace veltra::updater
