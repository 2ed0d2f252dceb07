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
Result<void> checkWorkingTreeTop(const GitClient& git, const std::filesystem::path& root) {
  std::error_code ec;
  const auto want = std::filesystem::canonical(root, ec);
  if (ec) return Fail(ec.message());
  const std::string args[] = {"rev-parse", "--show-toplevel"};
  GitRun run = captureGit(git, root, args);
  if (!run.status) {
    const auto said = trimSpace(run.output);
    return Fail("git rev-parse: " + run.status.error().text +
                (said.empty() ? "" : ": " + std::string(said)));
  }
  const std::filesystem::path top(std::string(trimSpace(run.output)));
  const auto found = std::filesystem::canonical(top, ec);
  if (ec || found != want) return Fail("the working tree's top is " + top.string());
  return {};
}

// The address is not logged: it may carry credentials.
Result<void> checkRemote(const GitClient& git, const std::filesystem::path& root) {
  const std::string args[] = {"remote", "get-url", "origin"};
  GitRun run = captureGit(git, root, args);
  if (!run.status) return Wrap("cannot read remote origin", run.status.error());
  return checkRemoteUrl(trimSpace(run.output));
}

Result<void> startGame(const std::filesystem::path& program, const std::filesystem::path& root) {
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

int runUpdate(const std::filesystem::path& app_dir, const UpdateSettings& settings) {
  Log log(settings.console_fd);
  const auto fail = [&] {
    pause(settings.input_fd, settings.console_fd);
    return 1;
  };
  std::error_code ec;
  std::filesystem::path root = std::filesystem::absolute(app_dir, ec);
  if (ec) root = app_dir;

  if (auto opened = log.open(root / kLogName); !opened) {
    log.console(fmt::format("WARN: cannot create log file: {}\n", opened.error().text));
  }
  log.logMsg("=== Veltra Factory Updater ===");
  log.logMsg("app-dir: {}", app_dir.string());
  log.logMsg("running from temp: true");

  waitForProcessExit(log, settings.desktop_name, settings.wait);

  const char* env_path = std::getenv("PATH");
  const std::string search_path = settings.search_path.value_or(env_path ? env_path : "");
  auto git = findGitClient(root, search_path);
  if (!git) {
    log.logMsg("ERROR: MinGit not found at: {}", privateGitPath(root).string());
    log.logMsg("Update failed. Please download the full package.");
    return fail();
  }
  log.logMsg("MinGit found: {}", git->program.string());

  // Nothing is deleted until the folder and its remote are known good.
  if (auto top = checkWorkingTreeTop(*git, root); !top) {
    log.logMsg("ERROR: not the top folder of a git working tree: {} ({})", root.string(),
               top.error().text);
    return fail();
  }
  if (auto remote = checkRemote(*git, root); !remote) {
    log.logMsg("ERROR: {}", remote.error().text);
    return fail();
  }

  cleanBakFiles(log, root);

  log.logMsg("Fetching updates from remote...");
  if (auto r = runGit(log, *git, root, std::array<std::string, 2>{"fetch", "origin"}); !r) {
    log.logMsg("ERROR: git fetch failed: {}", r.error().text);
    return fail();
  }
  log.logMsg("Fetch completed");

  log.logMsg("Applying updates...");
  if (auto r = runGit(log, *git, root, std::array<std::string, 3>{"reset", "--hard", "origin/main"});
      !r) {
    log.logMsg("ERROR: git reset failed: {}", r.error().text);
    return fail();
  }
  log.logMsg("Reset completed");

  log.logMsg("Cleaning untracked files...");
  // The open log is untracked too; without the exclusion clean would delete it.
  if (auto r = runGit(log, *git, root,
                      std::array<std::string, 4>{"clean", "-fd", "-e", "/" + std::string(kLogName)});
      !r) {
    log.logMsg("WARN: git clean failed: {}", r.error().text);
  }
  log.logMsg("Clean completed");

  const auto game = root / settings.desktop_name;
  log.logMsg("Starting game: {}", game.string());
  if (auto started = startGame(game, root); !started) {
    log.logMsg("ERROR: failed to start game: {}", started.error().text);
    return fail();
  }
  log.logMsg("Update completed successfully!");
  log.close();
  return 0;
}

}  // namespace veltra::updater
