/*
 * Takes the program's own path, copies that file, sweeps older copies and starts the new one,
 * ending with status 1 if the path, the copy or the start fails.
 */
#include "updater/relaunch.h"

#include <fmt/format.h>
#include <unistd.h>

#include "common/platform/child_process.h"
#include "common/platform/executable_path.h"
#include "common/platform/known_folders.h"
#include "updater/log.h"
#include "updater/temp_copy.h"

namespace veltra::updater {

int relaunchFromTemp(const std::string& appDir) {
  auto self = platform::ExecutablePath();
  if (!self) {
    WriteAll(STDOUT_FILENO, fmt::format("ERROR: cannot get self path: {}\n", self.error().text));
    return 1;
  }
  const auto tempDir = platform::TempDir();
  auto copy = MakePrivateCopy(*self, tempDir);
  if (!copy) {
    WriteAll(STDOUT_FILENO, fmt::format("ERROR: failed to copy to temp: {}\n", copy.error().text));
    return 1;
  }
  RemoveOldCopies(tempDir, *copy);

  platform::SpawnOptions options;
  // --from-temp sends the copy's main to runUpdate; without it the copy would come back here and
  // make and start yet another copy.
  options.argv = {copy->string(), "--app-dir", appDir, "--from-temp"};
  if (auto started = platform::SpawnChild(options); !started) {
    WriteAll(STDOUT_FILENO, fmt::format("ERROR: failed to launch temp updater: start {}: {}\n", options.argv[0],
                                        started.error().text));
    return 1;
  }
  return 0;
}

}  // namespace veltra::updater
