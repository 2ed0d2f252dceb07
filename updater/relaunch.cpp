#include "updater/relaunch.h"

#include <fmt/format.h>
#include <unistd.h>

#include "common/platform/child_process.h"
#include "common/platform/executable_path.h"
#include "common/platform/known_folders.h"
#include "updater/log.h"
#include "updater/temp_copy.h"

namespace veltra::updater {

int relaunchFromTemp(const std::string& app_dir) {
  auto self = platform::ExecutablePath();
  if (!self) {
    writeAll(STDOUT_FILENO, fmt::format("ERROR: cannot get self path: {}\n", self.error().text));
    return 1;
  }
  const auto temp_dir = platform::TempDir();
  auto copy = makePrivateCopy(*self, temp_dir);
  if (!copy) {
    writeAll(STDOUT_FILENO, fmt::format("ERROR: failed to copy to temp: {}\n", copy.error().text));
    return 1;
  }
  removeOldCopies(temp_dir, *copy);

  platform::SpawnOptions options;
  options.argv = {copy->string(), "--app-dir", app_dir, "--from-temp"};
  if (auto started = platform::SpawnChild(options); !started) {
    writeAll(STDOUT_FILENO, fmt::format("ERROR: failed to launch temp updater: start {}: {}\n", options.argv[0],
                                        started.error().text));
    return 1;
  }
  return 0;
}

}  // namespace veltra::updater
