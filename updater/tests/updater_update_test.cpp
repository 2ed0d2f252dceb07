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
using testing::ReadFile;
using testing::Sh;
using testing::Quote;
using testing::WriteFile;

// Each test gets its own game root, origin and fake game under tmp, and runs the update inside the
// test process. The members are public because the failure rows change them from lambdas outside
// the class.
class UpdaterStage2 : public ::testing::Test {
 public:
  void SetUp() override {
    repo = std::make_unique<GameRepo>(tmp.Path());
    appDir = repo->root;
    settings.desktopName = testing::UniqueName("VeltrafabT");
    // The 1 s limit bounds the tests in which the desktop program never exits, and the short poll
    // keeps the others quick.
    settings.wait = {.poll = 20ms, .limit = 1s};
    // A read from the null device reports end of file at once, so the pause after a failed run
    // does not hold up the test.
    input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The console is a regular file so that ConsoleText can read it back. The descriptor stays
    // open across runs, so a second Run adds to the text of the first.
    console = ::open((tmp.Path() / "console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    settings.inputFd = input;
    settings.consoleFd = console;
    testing::WriteFakeGame(repo->root, settings.desktopName, Marker());
  }
  void TearDown() override {
    // A restarted game writes its marker after the run: let it, before the folder goes.
    if (ConsoleText().find("Update completed successfully!") != std::string::npos) {
      // Only a run that logged success has started a game, so waiting after any other run would
      // just use up the time limit.
      EXPECT_TRUE(testing::WaitForFile(Marker()));
    }
    ::close(input);
    ::close(console);
  }

  // Uses appDir rather than repo->root, so that a test can point the run at a wrong folder while
  // the repository stays where it is.
  int Run() { return runUpdate(appDir, settings); }
  std::filesystem::path Marker() const { return tmp.Path() / "game-started"; }
  std::string LogText() const { return ReadFile(repo->root / "updater.log"); }
  std::string ConsoleText() const { return ReadFile(tmp.Path() / "console.txt"); }
  TempFolder tmp;
  std::unique_ptr<GameRepo> repo;
  std::filesystem::path appDir;
  UpdateSettings settings;
  int input = -1;
  int console = -1;
};

// Each text must be found in the log after the one before it.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts) {
  // The search resumes just past the previous match, so a text listed twice must also occur twice.
  // A failed ASSERT leaves only this function; the calling test goes on.
  std::size_t at = 0;
  for (const auto& text : texts) {
    const auto found = log.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << text << "\nlog:\n" << log;
    at = found + text.size();
  }
}

TEST_F(UpdaterStage2, BringsTheGameRootToOriginMainAndRestartsTheGame) {
  // The commit reaches the origin but not the game root, so data/new.txt can appear there only
  // through the fetch and reset of the run.
  repo->PushCommit("data/new.txt", "v2\n");
  WriteFile(repo->root / "stray.txt", "untracked\n");
  WriteFile(repo->root / "stray-dir/inner.txt", "untracked\n");
  // This file outlives the run because git clean without -x leaves ignored files alone. The .bak
  // files go in a separate step, which also enters subfolders such as data.
  WriteFile(repo->root / "settings.keep", "ignored\n");
  WriteFile(repo->root / "old.bak", "backup\n");
  WriteFile(repo->root / "data/older.bak", "backup\n");

  ASSERT_EQ(Run(), 0);

  const auto root = repo->root.string();
  EXPECT_EQ(ReadFile(repo->root / "data/new.txt"), "v2\n");
  EXPECT_FALSE(std::filesystem::exists(repo->root / "stray.txt"));
  EXPECT_FALSE(std::filesystem::exists(repo->root / "stray-dir"));
  EXPECT_EQ(ReadFile(repo->root / "settings.keep"), "ignored\n");
  EXPECT_FALSE(std::filesystem::exists(repo->root / "old.bak"));

  // The game runs in the game root with its streams on the null device.
  ASSERT_TRUE(testing::WaitForFile(Marker()));
  // The fake game writes its working folder first and then the targets of its three standard
  // streams, one per line.
  EXPECT_EQ(ReadFile(Marker()), root + "\n/dev/null\n/dev/null\n/dev/null\n");

  const std::string& name = settings.desktopName;
  const std::string text = LogText();
  ExpectInOrder(text, {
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
  for (const auto& line : testing::LinesWith(text, "] ")) {
    // One message can carry several lines of git output, as with "Removing stray-dir/" and
    // "Removing stray.txt" above. Only the first has a stamp, so lines without a leading bracket
    // are passed over.
    if (line.starts_with("[")) {
      EXPECT_TRUE(std::regex_match(line, stamped)) << line;
    }
  }
  EXPECT_EQ(ConsoleText(), text);
}

TEST_F(UpdaterStage2, LogHoldsOnlyTheLastRun) {
  WriteFile(repo->root / "updater.log", "a line from long ago\n");
  ASSERT_EQ(Run(), 0);
  ASSERT_TRUE(testing::WaitForFile(Marker()));
  // Without this removal, the marker of the first game would satisfy the wait in TearDown while
  // the second game had yet to write its own.
  std::filesystem::remove(Marker());
  ASSERT_EQ(Run(), 0);

  const std::string text = LogText();
  EXPECT_EQ(text.find("long ago"), std::string::npos);
  // A count of one shows that the second run replaced the log of the first instead of adding to
  // it.
  EXPECT_EQ(testing::LinesWith(text, "=== Veltra Factory Updater ===").size(), 1u) << text;
  EXPECT_EQ(testing::LinesWith(text, "Update completed successfully!").size(), 1u) << text;
}

TEST_F(UpdaterStage2, DesktopProgramOutlivingTheLimitDoesNotStopTheUpdate) {
  // The same image name, wherever its file lies, counts as the desktop program.
  std::filesystem::create_directories(tmp.Path() / "elsewhere");
  // The sleeper lies outside the game root but bears the name the run waits for, so the wait uses
  // up its 1 s limit and the update goes on.
  const pid_t sleeper = testing::StartNamedSleeper(tmp.Path() / "elsewhere", settings.desktopName);
  const int status = Run();
  ::kill(sleeper, SIGKILL);
  ::waitpid(sleeper, nullptr, 0);

  EXPECT_EQ(status, 0);
  ExpectInOrder(LogText(), {
      "Waiting for " + settings.desktopName + " to exit...\n",
      "WARN: timeout waiting for " + settings.desktopName + ", proceeding anyway\n",
      "Fetch completed\n",
      "Update completed successfully!\n",
  });
  EXPECT_TRUE(testing::WaitForFile(Marker()));
}

TEST_F(UpdaterStage2, LinkInPlaceOfTheLogIsNotFollowed) {
  const auto victim = tmp.Path() / "victim.txt";
  WriteFile(victim, "precious\n");
  std::filesystem::create_symlink(victim, repo->root / "updater.log");

  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ReadFile(victim), "precious\n");
  const std::string consoleText = ConsoleText();
  // The warning is the very first console text and has no time stamp, because it is written
  // straight to the console and not as a log message.
  EXPECT_TRUE(consoleText.starts_with("WARN: cannot create log file: open " +
                                      (repo->root / "updater.log").string() + ": "))
      << consoleText;
  EXPECT_NE(consoleText.find("Update completed successfully!"), std::string::npos);
}

// One way to fail: what to change before the run, and what must follow.
struct FailureCase {
  // Also becomes the last part of the test's name, so it must be unique and made of characters
  // that gtest accepts there.
  std::string name;
  // Runs after the common files and the pushed commit are in place, just before the run, and may
  // change appDir, the settings or the repository.
  std::function<void(UpdaterStage2&)> arrange;
  std::vector<std::string> messages;  // in order; "{root}", "{tmp}", "{name}" are filled in
  int status = 1;
  // True if the game must have been started, which goes with the success line in the log.
  bool restarted = false;
  bool deletesNothing = false;   // stops before any file is removed
};

// Test names show the row's name, not its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class UpdaterStage2Failure : public UpdaterStage2, public ::testing::WithParamInterface<FailureCase> {
 public:
  // Puts this test's own paths and name into an expected message, since they are not yet known
  // when the rows are built.
  static std::string Fill(std::string text, const UpdaterStage2& t) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"{root}", t.repo->root.string()},
                              {"{tmp}", t.tmp.Path().string()},
                              {"{name}", t.settings.desktopName}}) {
      // The search starts again from the front after each replacement, so a value must not contain
      // its own key or the loop would not end.
      for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) {
        text.replace(at, key.size(), value);
      }
    }
    return text;
  }
};

TEST_P(UpdaterStage2Failure, EndsAsItShould) {
  const FailureCase& c = GetParam();
  // These two files show whether anything was deleted: the first would go with the .bak files, the
  // second with git clean. The commit pushed next shows whether the reset took place.
  WriteFile(repo->root / "kept.bak", "backup\n");
  WriteFile(repo->root / "untracked.txt", "mine\n");
  repo->PushCommit("data/new.txt", "v2\n");
  c.arrange(*this);

  EXPECT_EQ(Run(), c.status);

  // A wrong folder's log is where the run was pointed.
  const std::string text = ReadFile(appDir / "updater.log");
  std::vector<std::string> messages;
  for (const auto& m : c.messages) messages.push_back(Fill(m, *this));
  ExpectInOrder(text, messages);

  // The pause prompt must be the last console text of a failed run and must be absent after a
  // successful one.
  const bool paused = ConsoleText().ends_with("\nPress Enter to exit...\n");
  EXPECT_EQ(paused, c.status != 0) << ConsoleText();
  if (c.restarted) {
    EXPECT_TRUE(testing::WaitForFile(Marker()));
    EXPECT_NE(text.find("Update completed successfully!"), std::string::npos);
  } else {
    EXPECT_EQ(text.find("Update completed successfully!"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(Marker()));
  }
  if (c.deletesNothing) {
    EXPECT_TRUE(std::filesystem::exists(repo->root / "kept.bak"));
    EXPECT_TRUE(std::filesystem::exists(repo->root / "untracked.txt"));
    // Only the rows that point the run at another folder create inner.bak, so it is looked for
    // only there.
    if (appDir != repo->root) {
      EXPECT_TRUE(std::filesystem::exists(appDir / "inner.bak"));
    }
    // The pushed file is still absent, so the run also stopped before the reset.
    EXPECT_FALSE(std::filesystem::exists(repo->root / "data/new.txt"));
    EXPECT_EQ(text.find("Cleaning .bak files"), std::string::npos) << text;
  }
}

const std::string kNotUpdated = "Update failed. Please download the full package.\n";
const std::string kOnlyTrusted = ": only https URLs and local paths are allowed\n";

// Changes the address in the game root's own configuration only; the origin repository itself
// stays as it is.
void SetOrigin(UpdaterStage2& t, const std::string& url) {
  Sh("git -C " + Quote(t.repo->root.string()) + " remote set-url origin " + Quote(url));
}

INSTANTIATE_TEST_SUITE_P(
    Updater, UpdaterStage2Failure,
    ::testing::Values(
        FailureCase{.name = "MissingGitClient",
                    .arrange =
                        [](UpdaterStage2& t) {
                          std::filesystem::create_directories(t.tmp.Path() / "empty-bin");
                          // The setting takes the place of PATH, so a git installed on the machine
                          // cannot be found and the run has no client at all.
                          t.settings.searchPath = (t.tmp.Path() / "empty-bin").string();
                        },
                    .messages = {"ERROR: MinGit not found at: {root}/mingit/mingw64/bin/git\n", kNotUpdated},
                    .deletesNothing = true},
        FailureCase{.name = "FailingFetch",
                    .arrange = [](UpdaterStage2& t) { SetOrigin(t, (t.tmp.Path() / "missing.git").string()); },
                    .messages = {"  removed: {root}/kept.bak\n", "Fetching updates from remote...\n",
                                 "git fetch: ", "ERROR: git fetch failed: exit status 128\n"}},
        FailureCase{.name = "FailingReset",
                    .arrange = [](UpdaterStage2& t) { WriteFile(t.repo->root / ".git/index.lock", ""); },
                    .messages = {"Fetch completed\n", "Applying updates...\n", "git reset: ",
                                 "ERROR: git reset failed: exit status 128\n"}},
        FailureCase{.name = "FailingCleanStillRestarts",
                    .arrange =
                        [](UpdaterStage2& t) {
                          // The subcommand reaches the script as its third argument. Only clean
                          // fails, with status 3; each other call is handed on to the real git, so
                          // fetch and reset still work.
                          testing::WritePrivateGit(t.repo->root,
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
                        [](UpdaterStage2& t) { std::filesystem::remove(t.repo->root / t.settings.desktopName); },
                    .messages = {"Clean completed\n", "Starting game: {root}/{name}\n",
                                 "ERROR: failed to start game: start {root}/{name}: No such file or directory\n"}},
        FailureCase{.name = "RemoteOverPlainHttpIsRefused",
                    .arrange = [](UpdaterStage2& t) { SetOrigin(t, "http://127.0.0.1:9/game.git"); },
                    .messages = {"ERROR: refusing to fetch over http" + kOnlyTrusted},
                    .deletesNothing = true},
        FailureCase{.name = "RemoteOverGitProtocolIsRefused",
                    .arrange = [](UpdaterStage2& t) { SetOrigin(t, "git://127.0.0.1:9/game.git"); },
                    .messages = {"ERROR: refusing to fetch over git" + kOnlyTrusted},
                    .deletesNothing = true},
        FailureCase{.name = "FolderInsideTheWorkingTree",
                    .arrange =
                        [](UpdaterStage2& t) {
                          // From here git names the repository root as the top, which differs from
                          // the folder given, so the run is refused although git itself succeeds.
                          t.appDir = t.repo->root / "data";
                          WriteFile(t.appDir / "inner.bak", "backup\n");
                        },
                    .messages = {"ERROR: not the top folder of a git working tree: {root}/data "
                                 "(the working tree's top is {root})\n"},
                    .deletesNothing = true},
        FailureCase{.name = "FolderOutsideAnyWorkingTree",
                    .arrange =
                        [](UpdaterStage2& t) {
                          // No repository encloses this folder, so here git itself fails, and its
                          // status and output both end up in the message.
                          t.appDir = t.tmp.Path() / "plain";
                          WriteFile(t.appDir / "inner.bak", "backup\n");
                        },
                    .messages = {"ERROR: not the top folder of a git working tree: {tmp}/plain "
                                 "(git rev-parse: exit status 128: fatal: not a git repository"},
                    .deletesNothing = true}),
    [](const auto& info) { return info.param.name; });

// On a terminal the pause holds the failed run's messages until Enter.
TEST_F(UpdaterStage2, PauseOnATerminalWaitsForEnter) {
  // The test keeps the master side and plays the keyboard, while the run reads from the other
  // side. O_NOCTTY keeps the terminal from becoming the controlling one of the test process.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  // Access must be granted and the pair unlocked before the other side can be opened.
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  std::filesystem::create_directories(tmp.Path() / "empty-bin");
  // A missing git client is the shortest way to a failed run, and so to the pause.
  settings.searchPath = (tmp.Path() / "empty-bin").string();
  settings.inputFd = terminal;

  // Both atomics are read here while the runner is still working. The plain status is read only
  // after join, which makes its value visible to this thread.
  std::atomic<pid_t> tid = 0;
  std::atomic<bool> done = false;
  int status = -1;
  std::thread runner([&] {
    // The kernel's thread id is needed because it names the runner's folder under /proc/self/task.
    tid = static_cast<pid_t>(::syscall(SYS_gettid));
    status = Run();
    done = true;
  });
  // Wait until the run sits in read() on the terminal (syscall 0, first argument the descriptor).
  const std::string reading = fmt::format("{} {:#x} ", SYS_read, terminal);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  bool blocked = false;
  // Ends early if the run returns without blocking, and after 20 s in any case; the two checks
  // below tell these outcomes apart.
  while (!blocked && !done && std::chrono::steady_clock::now() < deadline) {
    if (tid != 0) {
      blocked = ReadFile(fmt::format("/proc/self/task/{}/syscall", tid.load())).starts_with(reading);
    }
    if (!blocked) std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(blocked);
  EXPECT_FALSE(done);
  EXPECT_TRUE(ConsoleText().ends_with("\nPress Enter to exit...\n")) << ConsoleText();
  // The terminal hands input to its reader by the line, so this newline completes one and lets the
  // blocked read return.
  ASSERT_EQ(::write(master, "\n", 1), 1);
  runner.join();
  EXPECT_EQ(status, 1);
  ::close(terminal);
  ::close(master);
}

}  // namespace
}  // namespace veltra::updater
