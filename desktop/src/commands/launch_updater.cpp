/*
 * Finds the program's folder, checks that the updater exists there and spawns it. Exit is
 * requested only after a successful spawn, so a failure at any step returns its text and leaves
 * the application running.
 */
#include "desktop/src/commands/launch_updater.h"

#include "common/platform/executable_path.h"
#include "desktop/src/app/resource_dir.h"
#include "desktop/src/app/text.h"
#include "desktop/src/commands/state_commands.h"
#include "desktop/src/framework/child_process.h"

namespace veltra::commands {

Answer LaunchUpdater(const Result<std::filesystem::path>& exePath, const RequestExit& exit) {
  auto folder = ExecutableFolder(exePath);
  if (!folder) return std::unexpected(folder.error());
  const auto updater = *folder / ("updater" + std::string(platform::kExeSuffix));
  if (!app::PathExists(updater)) return std::unexpected("updater not found: " + app::PathText(updater));
  if (auto started = framework::SpawnDetached({updater, {"--app-dir", folder->native()}}); !started)
    return std::unexpected("failed to launch updater: " + started.error().text);
  // The result is not read: the updater has started by now, so the answer is null either way.
  exit(0);
  return boost::json::value(nullptr);
}

}  // namespace veltra::commands
