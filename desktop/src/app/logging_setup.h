#pragma once
// The shell's log targets: standard output, the application's log folder and
// the per-user folder it shares with the game server.

#include <filesystem>

#include "common/error.h"
#include "desktop/src/framework/context.h"
#include "desktop/src/framework/logger.h"

namespace veltra::app {

// Level info; standard output; <local>/<identifier>/logs/<display name>.log
// (com.veltra.factory/logs/Veltrafab.log); and, when the roaming folder is
// known, <roaming>/veltra-client/veltra.log. Fails when the local folder is
// unknown or a log file cannot be opened.
Result<void> SetUpLogging(framework::Logger& logger, const framework::Identity& identity,
                          const Result<std::filesystem::path>& roaming,
                          const Result<std::filesystem::path>& local);

}  // namespace veltra::app
