/*
 * Brings a game folder to the state of origin/main and starts the game again, reporting each step
 * to a log file and the console. runUpdate waits for the desktop program, finds a git client and
 * checks the folder and its remote before it deletes .bak files, fetches, resets and cleans. The
 * order matters, since the later steps discard local files. A missing log, a wait that times out
 * and a failed clean do not stop the run; other failures end in a pause and status 1.
 */
#include "updater/update.h"

#include <array>
#include <cstdlib>
#include <string>
#include <system_error>

#include "common/platform/child_process.h"
#include "updater/bak_files.h"
#include "updater/console.h"
#include "updater/git.h"
#include "updater/log.h"

namespace veltra::updater {
namespace {

constexpr std::string_view kLogName = "updater.log";

// git's own answer for the top of the working tree must be the game root:
// a wrong --app-dir ("/", a home folder) must never lose its ".bak" files or
// have git clean run in it.
Result<void> CheckWorkingTreeTop(const GitClient& git, const std::filesystem::path& root) {
  std::error_code ec;
  // Both paths are made canonical before they are compared, so a game root reached through a link
  // still matches git's answer.
  const auto want = std::filesystem::canonical(root, ec);
  if (ec) return Fail(ec.message());
  const std::string args[] = {"rev-parse", "--show-toplevel"};
  GitRun run = CaptureGit(git, root, args);
  if (!run.status) {
    // Git's own words are added only if there are any, so the message does not end in a bare
    // colon.
    const auto said = TrimSpace(run.output);
    return Fail("git rev-parse: " + run.status.error().text +
                (said.empty() ? "" : ": " + std::string(said)));
  }
  const std::filesystem::path top(std::string(TrimSpace(run.output)));
  const auto found = std::filesystem::canonical(top, ec);
  if (ec || found != want) return Fail("the working tree's top is " + top.string());
  return {};
}

// The address is not logged: it may carry credentials.
Result<void> CheckRemote(const GitClient& git, const std::filesystem::path& root) {
  const std::string args[] = {"remote", "get-url", "origin"};
  GitRun run = CaptureGit(git, root, args);
  if (!run.status) return Wrap("cannot read remote origin", run.status.error());
  return CheckRemoteUrl(TrimSpace(run.output));
}

// Returns as soon as the process is started and does not wait for it to end, so success says
// nothing about how the game fares later.
Result<void> StartGame(const std::filesystem::path& program, const std::filesystem::path& root) {
  platform::SpawnOptions options;
  options.argv = {program.string()};
  options.cwd = root;
  options.in = platform::kNullDevice;
  options.out = platform::kNullDevice;
  options.err = platform::kNullDevice;
  // Its own session, so closing the updater's terminal does not end the game.
  options.newSession = true;
  auto child = platform::SpawnChild(options);
  if (!child) return Fail(fmt::format("start {}: {}", options.argv[0], child.error().text));
  return {};
}

}  // namespace

int runUpdate(const std::filesystem::path& appDir, const UpdateSettings& settings) {
  Log log(settings.consoleFd);
  // Callers log their error first, so that it is already on the console while the pause holds it.
  const auto fail = [&] {
    pause(settings.inputFd, settings.consoleFd);
    return 1;
  };
  std::error_code ec;
  std::filesystem::path root = std::filesystem::absolute(appDir, ec);
  if (ec) root = appDir;

  // Opened before the folder is checked, so a refused run leaves its reason in the folder it was
  // given.
  if (auto opened = log.Open(root / kLogName); !opened) {
    log.Console(fmt::format("WARN: cannot create log file: {}\n", opened.error().text));
  }
  log.logMsg("=== Veltra Factory Updater ===");
  log.logMsg("app-dir: {}", appDir.string());
  log.logMsg("running from temp: true");

  waitForProcessExit(log, settings.desktopName, settings.wait);

  // getenv gives null when PATH is unset, and a string must not be built from null, hence the
  // empty fallback.
  const char* envPath = std::getenv("PATH");
  const std::string searchPath = settings.searchPath.value_or(envPath ? envPath : "");
  auto git = FindGitClient(root, searchPath);
  if (!git) {
    log.logMsg("ERROR: MinGit not found at: {}", PrivateGitPath(root).string());
    log.logMsg("Update failed. Please download the full package.");
    return fail();
  }
  log.logMsg("MinGit found: {}", git->program.string());

  // Nothing is deleted until the folder and its remote are known good.
  if (auto top = CheckWorkingTreeTop(*git, root); !top) {
    log.logMsg("ERROR: not the top folder of a git working tree: {} ({})", root.string(),
               top.error().text);
    return fail();
  }
  if (auto remote = CheckRemote(*git, root); !remote) {
    log.logMsg("ERROR: {}", remote.error().text);
    return fail();
  }

  // This comes before the fetch, so the .bak files are gone even if the fetch then fails.
  cleanBakFiles(log, root);

  log.logMsg("Fetching updates from remote...");
  if (auto r = runGit(log, *git, root, std::array<std::string, 2>{"fetch", "origin"}); !r) {
    log.logMsg("ERROR: git fetch failed: {}", r.error().text);
    return fail();
  }
  log.logMsg("Fetch completed");

  log.logMsg("Applying updates...");
  // Overwrites local changes to tracked files; origin/main is the state that the fetch above has
  // just recorded.
  if (auto r = runGit(log, *git, root, std::array<std::string, 3>{"reset", "--hard", "origin/main"});
      !r) {
    log.logMsg("ERROR: git reset failed: {}", r.error().text);
    return fail();
  }
  log.logMsg("Reset completed");

  // The slash in the exclusion ties it to the top folder: /updater.log is kept, but an untracked
  // data/updater.log is not.
  log.logMsg("Cleaning untracked files...");
  // The open log is untracked too; without the exclusion clean would delete it.
  if (auto r = runGit(log, *git, root,
                      std::array<std::string, 4>{"clean", "-fd", "-e", "/" + std::string(kLogName)});
      !r) {
    // Only a warning, because the tracked files already match origin/main by now and the game can
    // still be started.
    log.logMsg("WARN: git clean failed: {}", r.error().text);
  }
  log.logMsg("Clean completed");

  const auto game = root / settings.desktopName;
  log.logMsg("Starting game: {}", game.string());
  if (auto started = StartGame(game, root); !started) {
    log.logMsg("ERROR: failed to start game: {}", started.error().text);
    // The run counts as failed although the files are already updated.
    return fail();
  }
  log.logMsg("Update completed successfully!");
  log.Close();
  return 0;
}

}  // namespace veltra::updater
