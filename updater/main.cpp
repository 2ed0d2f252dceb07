// updater: brings the game root up to date from its git remote and starts the
// desktop program again. Started from the game root it hands over to a copy of
// itself in the temporary folder (stage 1), which does the update (stage 2).

#include <fmt/format.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "common/platform/executable_path.h"
#include "common/platform/flags.h"
#include "updater/log.h"
#include "updater/relaunch.h"
#include "updater/update.h"

int main(int argc, char** argv) {
  using namespace veltra;
  std::signal(SIGPIPE, SIG_IGN);

  std::string appDir;
  bool fromTemp = false;
  platform::FlagSet flags("updater");
  flags.String("app-dir", &appDir, "Game root directory");
  flags.Bool("from-temp", &fromTemp, "Running from temp copy");
  flags.ParseOrExit(argc, argv);

  if (appDir.empty()) {
    updater::WriteAll(STDOUT_FILENO, fmt::format("Usage: updater{} --app-dir <game root>\n",
                                                 platform::kExeSuffix));
    return 1;
  }
  if (fromTemp) return updater::runUpdate(appDir);
  return updater::relaunchFromTemp(appDir);
}
