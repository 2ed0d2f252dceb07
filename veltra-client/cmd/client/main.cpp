// veltra-client: the local game server. Prints "PORT:<n>" once it listens
// and serves the game protocol on ws://127.0.0.1:<n>/ws until SIGINT/SIGTERM,
// or until the program whose process id VELTRA_PARENT_PID holds has ended.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

#include "cmd/client/app.h"
#include "cmd/client/command_line.h"
#include "cmd/client/resource_dirs.h"
#include "common/platform/executable_path.h"
#include "common/platform/parent_watch.h"
#include "pkg/logger/logger.h"

namespace {

sigset_t ShutdownSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Started by the desktop program, the server ends as a terminate signal ends
// it once that program has ended, also when it ended without stopping the
// server (a crash, a lost display): left running, the server would go on
// saving its world into the autosave slot over what the next run plays.
void EndWithStarter(const std::shared_ptr<veltra::logger::Logger>& log) {
  using namespace veltra;
  const auto parent = platform::ParentPidFromEnvironment();
  // Nothing the server starts is the desktop program's child.
  ::unsetenv(platform::kParentPidVariable);
  if (!parent) return log->Error(parent.error().text);
  if (!*parent) return;
  auto watched = platform::WhenParentEnds(**parent, [log] {
    log->Info("The program that started the server has ended");
    ::kill(::getpid(), SIGTERM);
  });
  if (!watched) log->Error("Cannot end with the program that started the server:", watched.error().text);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace veltra;
  // A peer that vanished must not kill the server in the middle of a write.
  std::signal(SIGPIPE, SIG_IGN);
  // Blocked before any thread starts, so only the main thread's sigwait sees them.
  const sigset_t signals = ShutdownSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  cmd::CommandLine folders = cmd::ParseCommandLine(argc, argv);
  auto log = logger::New();
  EndWithStarter(log);

  auto exe = platform::ExecutablePath();
  log->Info("Executable path:", exe ? exe->string() : std::string());
  log->Info("Flag --data-dir:", folders.dataDir);
  log->Info("Flag --mods-dir:", folders.modsDir);
  cmd::ResolveFolders(*log, folders);
  log->Info("Final dataDir:", folders.dataDir);
  log->Info("Final modsDir:", folders.modsDir);

  // Lives until the process ends: open WebSocket connections end with the
  // process, so nothing is torn down after the shutdown steps.
  static auto* app = new cmd::App(log, folders);
  app->Start();
  app->Listen();
  app->Serve();

  int received = 0;
  while (sigwait(&signals, &received) != 0) {
  }
  log->Info("Shutting down...");
  app->Shutdown();
  log->Info("Server stopped");
  std::exit(0);
}
