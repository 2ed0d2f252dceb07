/*
 * Gathers the log targets into one configuration and hands it to the logger in a single call. An
 * unknown local folder ends the step before the logger is touched, while an unknown roaming folder
 * only leaves out one target.
 */
#include "desktop/src/app/logging_setup.h"

#include <system_error>

namespace veltra::app {

Result<void> SetUpLogging(framework::Logger& logger, const framework::Identity& identity,
                          const Result<std::filesystem::path>& roaming,
                          const Result<std::filesystem::path>& local) {
  if (!local) return Wrap("find the application's log folder", local.error());
  framework::LogConfig config;
  config.level = framework::LogLevel::Info;
  config.targets.push_back(framework::LogTarget::Stdout());
  config.targets.push_back(
      framework::LogTarget::Folder(*local / identity.identifier / "logs", identity.productName));
  if (roaming) {
    // The per-user copy of the default mods goes under this same folder.
    const auto folder = *roaming / "veltra-client";
    std::error_code ignored;  // the logger creates a missing folder itself, or reports why it cannot
    std::filesystem::create_directories(folder, ignored);
    config.targets.push_back(framework::LogTarget::Folder(folder, "veltra.log"));
  }
  return logger.Configure(std::move(config));
}

}  // namespace veltra::app
