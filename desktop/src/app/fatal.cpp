#include <cstdio>
#include <cstdlib>
#include <string>

#include "desktop/src/app/log.h"

namespace veltra::app {

void Fatal(std::string_view message) {
  // Before the log is set up its records go to standard error already.
  if (framework::DefaultLogger().Configured()) LogError(message);
  const std::string line = std::string(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(nullptr);
  // Without running destructors: the window, the server watcher and any
  // fetch may still be running on other threads.
  std::_Exit(101);
}

}  // namespace veltra::app
