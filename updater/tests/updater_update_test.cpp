// Stage 2 run in place against a local origin: what lands in the game root,
// what the log says, and every way the run can fail.

#include "updater/update.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <regex>
#include <sys/wait.h>
#include <thread>

#include "updater/git.h"
#include "updater/tests/support/fixture.h"

namespace veltra::updater {
namespace {

using namespace std::chrono_literals;
using testing::GameRepo;
using testing::TempFolder;
using testing::readFile;
using testing::sh;
using testing::quote;
using testing::writeFile;

class UpdaterStage2 : public ::testing::Test {
 public:
  void SetUp() override {
    repo = std::make_unique<GameRepo>(tmp.path());
    app_dir = repo->root;
    settings.desktop_name = testing::uniqueName("VeltrafabT");
    settings.wait = {.poll = 20ms, .limit = 1s};
    input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    console = ::open((tmp.path() / "console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    settings.input_fd = input;
    settings.console_fd = console;
    testing::writeFakeGame(repo->root, settings.desktop_name, marker());
  }
  void TearDown() override {
    // A restarted game writes its marker after the run: let it, before the folder goes.
    if (consoleText().find("Update completed successfully!") != std::string::npos) {
      EXPECT_TRUE(testing::waitForFile(marker()));
    }
    ::close(input);
    ::close(console);
  }

  int run() { return runUpdate(app_dir, settings); }
  std::filesystem::path marker() const { return tmp.path() / "game-started"; }
  std::string log() const { return readFile(repo->root / "updater.log"); }
  std::string consoleText() const { return readFile(tmp.path() / "console.txt"); }
  TempFolder tmp;
  std::unique_ptr<GameRepo> repo;
  std::filesystem::path app_dir;
  UpdateSettings settings;
  int input = -1;
  int console = -1;
};

// Each text must be found in the log after the one before it.
void expectInOrder(const std::string& log, const std::vector<std::string>& texts) {
  std::size_t at = 0;
  for (const auto& text : texts) {
    const auto found = log.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << text << "\nlog:\n" << log;
    at = found + text.size();
  }
}

TEST_F(UpdaterStage2, BringsTheGameRootToOriginMainAndRestartsTheGame) {
  repo->pushCommit("data/new.txt", "v2\n");
  writeFile(repo->root / "stray.txt", "untracked\n");
  writeFile(repo->root / "stray-dir/inner.txt", "untracked\n");
  writeFile(repo->root / "settings.keep", "ignored\n");
  writeFile(repo->root / "old.bak", "backup\n");
  writeFile(repo->root / "data/older.bak", "backup\n");

  ASSERT_EQ(run(), 0);

  const auto root = repo->root.string();
  EXPECT_EQ(readFile(repo->root / "data/new.txt"), "v2\n");
  EXPECT_FALSE(std::filesystem::exists(repo->root / "stray.txt"));
  EXPECT_FALSE(std::filesystem::exists(repo->root / "stray-dir"));
  EXPECT_EQ(readFile(repo->root / "settings.keep"), "ignored\n");
  EXPECT_FALSE(std::filesystem::exists(repo->root / "old.bak"));

  // The game runs in the game root with its streams on the null device.
  ASSERT_TRUE(testing::waitForFile(marker()));
  EXPECT_EQ(readFile(marker()), root + "\n/dev/null\n/dev/null\n/dev/null\n");

  const std::string& name = settings.desktop_name;
  const std::string text = log();
  expectInOrder(text, {
      "=== Veltra Factory Updater ===\n",
      "app-dir: " + root + "\n",
      "running from temp: true\n",
      "Waiting for " + name + " to exit...\n",
      name + " has exited\n",
      "MinGit found: ",
      "Cleaning .bak files...\n",
      "  removed: " + root + "/data/older.bak\n",
      "  removed: " + root + "/old.bak\n",
      "Fetching updates from remote...\n",
      "Fetch completed\n",
      "Applying updates...\n",
      "git reset: HEAD is now at ",
      "Reset completed\n",
      "Cleaning untracked files...\n",
      "git clean: Removing stray-dir/\nRemoving stray.txt\n",
      "Clean completed\n",
      "Starting game: " + root + "/" + name + "\n",
      "Update completed successfully!\n",
  });
  EXPECT_EQ(text.find("WARN"), std::string::npos) << text;
  // Every line is stamped; the console saw the same lines and no pause.
  const std::regex stamped(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] .+)");
  for (const auto& line : testing::linesWith(text, "] ")) {
    if (line.starts_with("[")) {
      EXPECT_TRUE(std::regex_match(line, stamped)) << line;
    }
  }
  EXPECT_EQ(consoleText(), text);
}

TEST_F(UpdaterStage2, LogHoldsOnlyTheLastRun) {
  writeFile(repo->root / "updater.log", "a line from long ago\n");
  ASSERT_EQ(run(), 0);
  ASSERT_TRUE(testing::waitForFile(marker()));
  std::filesystem::remove(marker());
  ASSERT_EQ(run(), 0);

  const std::string text = log();
  EXPECT_EQ(text.find("long ago"), std::string::npos);
  EXPECT_EQ(testing::linesWith(text, "=== Veltra Factory Updater ===").size(), 1u) << text;
  EXPECT_EQ(testing::linesWith(text, "Update completed successfully!").size(), 1u) << text;
}

TEST_F(UpdaterStage2, DesktopProgramOutlivingTheLimitDoesNotStopTheUpdate) {
  // The same image name, wherever its file lies, counts as the desktop program.
  std::filesystem::create_directories(tmp.path() / "elsewhere");
  const pid_t sleeper = testing::startNamedSleeper(tmp.path() / "elsewhere", settings.desktop_name);
  const int status = run();
  ::kill(sleeper, SIGKILL);
  ::waitpid(sleeper, nullptr, 0);

  EXPECT_EQ(status, 0);
  expectInOrder(log(), {
      "Waiting for " + settings.desktop_name + " to exit...\n",
      "WARN: timeout waiting for " + settings.desktop_name + ", proceeding anyway\n",
      "Fetch completed\n",
      "Update completed successfully!\n",
  });
  EXPECT_TRUE(testing::waitForFile(marker()));
}

TEST_F(UpdaterStage2, LinkInPlaceOfTheLogIsNotFollowed) {
  const auto victim = tmp.path() / "victim.txt";
  writeFile(victim, "precious\n");
  std::filesystem::create_symlink(victim, repo->root / "updater.log");

  EXPECT_EQ(run(), 0);
  EXPECT_EQ(readFile(victim), "precious\n");
  const std::string console_text = consoleText();
  EXPECT_TRUE(console_text.starts_with("WARN: cannot create log file: open " +
                                       (repo->root / "updater.log").string() + ": "))
      << console_text;
  EXPECT_NE(console_text.find("Update completed successfully!"), std::string::npos);
}

// One way to fail: what to change before the run, and what must follow.
struct FailureCase {
  std::string name;
  std::function<void(UpdaterStage2&)> arrange;
  std::vector<std::string> messages;  // in order; "{root}", "{tmp}", "{name}" are filled in
  int status = 1;
  bool restarted = false;
  bool deletes_nothing = false;  // stops before any file is removed
};

// Test names show the row's name, not its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class UpdaterStage2Failure : public UpdaterStage2, public ::testing::WithParamInterface<FailureCase> {
 public:
  static std::string fill(std::string text, const UpdaterStage2& t) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"{root}", t.repo->root.string()},
                              {"{tmp}", t.tmp.path().string()},
                              {"{name}", t.settings.desktop_name}}) {
      for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) {
        text.replace(at, key.size(), value);
      }
    }
    return text;
  }
};

TEST_P(UpdaterStage2Failure, EndsAsItShould) {
  const FailureCase& c = GetParam();
  writeFile(repo->root / "kept.bak", "backup\n");
  writeFile(repo->root / "untracked.txt", "mine\n");
  repo->pushCommit("data/new.txt", "v2\n");
  c.arrange(*this);

  EXPECT_EQ(run(), c.status);

  // A wrong folder's log is where the run was pointed.
  const std::string text = readFile(app_dir / "updater.log");
  std::vector<std::string> messages;
  for (const auto& m : c.messages) messages.push_back(fill(m, *this));
  expectInOrder(text, messages);

  const bool paused = consoleText().ends_with("\nPress Enter to exit...\n");
  EXPECT_EQ(paused, c.status != 0) << consoleText();
  if (c.restarted) {
    EXPECT_TRUE(testing::waitForFile(marker()));
    EXPECT_NE(text.find("Update completed successfully!"), std::string::npos);
  } else {
    EXPECT_EQ(text.find("Update completed successfully!"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(marker()));
  }
  if (c.deletes_nothing) {
    EXPECT_TRUE(std::filesystem::exists(repo->root / "kept.bak"));
    EXPECT_TRUE(std::filesystem::exists(repo->root / "untracked.txt"));
    if (app_dir != repo->root) {
      EXPECT_TRUE(std::filesystem::exists(app_dir / "inner.bak"));
    }
    EXPECT_FALSE(std::filesystem::exists(repo->root / "data/new.txt"));
    EXPECT_EQ(text.find("Cleaning .bak files"), std::string::npos) << text;
  }
}

const std::string kNotUpdated = "Update failed. Please download the full package.\n";
const std::string kOnlyTrusted = ": only https URLs and local paths are allowed\n";

void setOrigin(UpdaterStage2& t, const std::string& url) {
  sh("git -C " + quote(t.repo->root.string()) + " remote set-url origin " + quote(url));
}

INSTANTIATE_TEST_SUITE_P(
    Updater, UpdaterStage2Failure,
    ::testing::Values(
        FailureCase{.name = "MissingGitClient",
                    .arrange =
                        [](UpdaterStage2& t) {
                          std::filesystem::create_directories(t.tmp.path() / "empty-bin");
                          t.settings.search_path = (t.tmp.path() / "empty-bin").string();
                        },
                    .messages = {"ERROR: MinGit not found at: {root}/mingit/mingw64/bin/git\n", kNotUpdated},
                    .deletes_nothing = true},
        FailureCase{.name = "FailingFetch",
                    .arrange = [](UpdaterStage2& t) { setOrigin(t, (t.tmp.path() / "missing.git").string()); },
                    .messages = {"  removed: {root}/kept.bak\n", "Fetching updates from remote...\n",
                                 "git fetch: ", "ERROR: git fetch failed: exit status 128\n"}},
        FailureCase{.name = "FailingReset",
                    .arrange = [](UpdaterStage2& t) { writeFile(t.repo->root / ".git/index.lock", ""); },
                    .messages = {"Fetch completed\n", "Applying updates...\n", "git reset: ",
                                 "ERROR: git reset failed: exit status 128\n"}},
        FailureCase{.name = "FailingCleanStillRestarts",
                    .arrange =
                        [](UpdaterStage2& t) {
                          testing::writePrivateGit(t.repo->root,
                              "if [ \"$3\" = clean ]; then echo 'cannot clean' >&2; exit 3; fi\n"
                              "exec \"$REAL_GIT\" \"$@\"\n");
                        },
                    .messages = {"MinGit found: {root}/mingit/mingw64/bin/git\n", "Reset completed\n",
                                 "git clean: cannot clean\n", "WARN: git clean failed: exit status 3\n",
                                 "Clean completed\n", "Starting game: {root}/{name}\n"},
                    .status = 0,
                    .restarted = true},
        FailureCase{.name = "GameCannotBeStarted",
                    .arrange =
                        [](UpdaterStage2& t) { std::filesystem::remove(t.repo->root / t.settings.desktop_name); },
                    .messages = {"Clean completed\n", "Starting game: {root}/{name}\n",
                                 "ERROR: failed to start game: start {root}/{name}: No such file or directory\n"}},
        FailureCase{.name = "RemoteOverPlainHttpIsRefused",
                    .arrange = [](UpdaterStage2& t) { setOrigin(t, "http://127.0.0.1:9/game.git"); },
                    .messages = {"ERROR: refusing to fetch over http" + kOnlyTrusted},
                    .deletes_nothing = true},
        FailureCase{.name = "RemoteOverGitProtocolIsRefused",
                    .arrange = [](UpdaterStage2& t) { setOrigin(t, "git://127.0.0.1:9/game.git"); },
                    .messages = {"ERROR: refusing to fetch over git" + kOnlyTrusted},
                    .deletes_nothing = true},
        FailureCase{.name = "FolderInsideTheWorkingTree",
                    .arrange =
                        [](UpdaterStage2& t) {
                          t.app_dir = t.repo->root / "data";
                          writeFile(t.app_dir / "inner.bak", "backup\n");
                        },
                    .messages = {"ERROR: not the top folder of a git working tree: {root}/data "
                                 "(the working tree's top is {root})\n"},
                    .deletes_nothing = true},
        FailureCase{.name = "FolderOutsideAnyWorkingTree",
                    .arrange =
                        [](UpdaterStage2& t) {
                          t.app_dir = t.tmp.path() / "plain";
                          writeFile(t.app_dir / "inner.bak", "backup\n");
                        },
                    .messages = {"ERROR: not the top folder of a git working tree: {tmp}/plain "
                                 "(git rev-parse: exit status 128: fatal: not a git repository"},
                    .deletes_nothing = true}),
    [](const auto& info) { return info.param.name; });

// On a terminal the pause holds the failed run's messages until Enter.
TEST_F(UpdaterStage2, PauseOnATerminalWaitsForEnter) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  std::filesystem::create_directories(tmp.path() / "empty-bin");
  settings.search_path = (tmp.path() / "empty-bin").string();
  settings.input_fd = terminal;

  std::atomic<pid_t> tid = 0;
  std::atomic<bool> done = false;
  int status = -1;
  std::thread runner([&] {
    tid = static_cast<pid_t>(::syscall(SYS_gettid));
    status = run();
    done = true;
  });
  // Wait until the run sits in read() on the terminal (syscall 0, first argument the descriptor).
  const std::string reading = fmt::format("{} {:#x} ", SYS_read, terminal);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  bool blocked = false;
  while (!blocked && !done && std::chrono::steady_clock::now() < deadline) {
    if (tid != 0) {
      blocked = readFile(fmt::format("/proc/self/task/{}/syscall", tid.load())).starts_with(reading);
    }
    if (!blocked) std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(blocked);
  EXPECT_FALSE(done);
  EXPECT_TRUE(consoleText().ends_with("\nPress Enter to exit...\n")) << consoleText();
  ASSERT_EQ(::write(master, "\n", 1), 1);
  runner.join();
  EXPECT_EQ(status, 1);
  ::close(terminal);
  ::close(master);
}

}  // namespace
}  // namespace veltra::updater
