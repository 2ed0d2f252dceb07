// The private copy in the temporary folder, and stage 1 of the program
// handing over to it.

#include "updater/temp_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <thread>

#include "updater/tests/support/fixture.h"

namespace veltra::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::quote;
using testing::readFile;
using testing::writeFile;

unsigned modeOf(const fs::path& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::vector<fs::path> copyFolders(const fs::path& temp) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(temp)) {
    if (e.path().filename().string().starts_with("veltra-updater-")) out.push_back(e.path());
  }
  return out;
}

TEST(UpdaterPrivateCopy, IsOwnerOnlyAndNeverWrittenThroughAPlantedLink) {
  testing::TempFolder tmp;
  const fs::path temp = tmp.path() / "shared-temp";
  const fs::path victim = tmp.path() / "victim";
  writeFile(tmp.path() / "program", "program bytes", 0755);
  writeFile(victim, "precious");
  fs::create_directories(temp);
  fs::create_symlink(victim, temp / "veltra-updater");

  auto copy = makePrivateCopy(tmp.path() / "program", temp);
  ASSERT_TRUE(copy) << copy.error().text;
  EXPECT_TRUE(std::regex_match(copy->string(),
                               std::regex(temp.string() + "/veltra-updater-[A-Za-z0-9]{6}/veltra-updater")))
      << *copy;
  EXPECT_EQ(readFile(*copy), "program bytes");
  EXPECT_EQ(modeOf(*copy), 0700u);
  EXPECT_EQ(modeOf(copy->parent_path()), 0700u);
  EXPECT_EQ(readFile(victim), "precious");

  // A destination that exists, even as a link, is refused.
  auto again = copyFile(tmp.path() / "program", temp / "veltra-updater");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text, "create " + (temp / "veltra-updater").string() + ": File exists");
  EXPECT_EQ(readFile(victim), "precious");

  auto unreadable = makePrivateCopy(tmp.path() / "no-such-program", temp);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().text, "open " + (tmp.path() / "no-such-program").string() +
                                         ": No such file or directory");
  EXPECT_EQ(copyFolders(temp).size(), 1u);  // the failed one left no folder behind
}

TEST(UpdaterPrivateCopy, OlderCopiesAreRemovedAndNothingElse) {
  testing::TempFolder tmp;
  const fs::path temp = tmp.path();
  writeFile(temp / "program", "program bytes", 0755);
  auto old_copy = makePrivateCopy(temp / "program", temp);
  auto shared = makePrivateCopy(temp / "program", temp);
  auto current = makePrivateCopy(temp / "program", temp);
  ASSERT_TRUE(old_copy && shared && current);
  writeFile(shared->parent_path() / "someone-elses.txt", "x");
  fs::create_directories(temp / "elsewhere");
  writeFile(temp / "elsewhere/veltra-updater", "x");
  fs::create_directory_symlink(temp / "elsewhere", temp / "veltra-updater-abcdef");

  removeOldCopies(temp, *current);

  EXPECT_FALSE(fs::exists(old_copy->parent_path()));
  EXPECT_TRUE(fs::exists(shared->parent_path() / "someone-elses.txt"));
  EXPECT_TRUE(fs::exists(*current));
  EXPECT_TRUE(fs::exists(temp / "elsewhere/veltra-updater"));
}

// The updater program against a game root whose private git client is a
// stand-in that notes which program ran it. Stage 2 of the program waits for
// the real desktop program's name: should one run elsewhere on the machine,
// it waits its 30 s and goes on, so the limits here allow for that.
class UpdaterProgram : public ::testing::Test {
 protected:
  UpdaterProgram() : repo(tmp.path()) {
    fs::create_directories(temp);
    repo.pushCommit("data/new.txt", "v2\n");
    testing::writeFakeGame(repo.root, "Veltrafab", marker);
    testing::writePrivateGit(repo.root, "readlink /proc/$PPID/exe >> " + quote(parents.string()) +
                                            "\necho \"$PATH\" > " + quote(path_seen.string()) +
                                            "\nexec \"$REAL_GIT\" \"$@\"\n");
  }
  std::string env() const { return "TMPDIR=" + quote(temp.string()); }
  std::string log() const { return readFile(repo.root / "updater.log"); }

  testing::TempFolder tmp;
  testing::GameRepo repo;
  const fs::path temp = tmp.path() / "temp";
  const fs::path marker = tmp.path() / "game-started";
  const fs::path parents = tmp.path() / "git-parents";
  const fs::path path_seen = tmp.path() / "git-path";
};

TEST_F(UpdaterProgram, StageOneStartsTheUpdateFromAPrivateCopy) {
  auto run = testing::runUpdaterProgram({"--app-dir", repo.root.string()}, tmp.path(), env());
  EXPECT_EQ(run.status, 0) << run.out << run.err;

  ASSERT_TRUE(testing::waitForFile(marker, 90s)) << log();
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (log().find("Update completed successfully!") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_NE(log().find("] running from temp: true\n"), std::string::npos) << log();
  EXPECT_NE(log().find("] Update completed successfully!\n"), std::string::npos) << log();
  EXPECT_EQ(readFile(repo.root / "data/new.txt"), "v2\n");

  // Every git run of stage 2 came from the copy in the private folder.
  const auto folders = copyFolders(temp);
  ASSERT_EQ(folders.size(), 1u);
  const fs::path copy = folders[0] / "veltra-updater";
  EXPECT_EQ(modeOf(folders[0]), 0700u);
  EXPECT_EQ(modeOf(copy), 0700u);
  const auto callers = testing::linesWith(readFile(parents), "/");
  EXPECT_GE(callers.size(), 5u);  // rev-parse, remote, fetch, reset, clean
  for (const auto& caller : callers) EXPECT_EQ(caller, copy.string());
  EXPECT_TRUE(readFile(path_seen).starts_with((repo.root / "mingit/mingw64/bin:").string()));
}

TEST_F(UpdaterProgram, FromTempRunsTheUpdateInPlace) {
  auto run = testing::runUpdaterProgram({"--app-dir", repo.root.string(), "--from-temp"}, tmp.path(), env());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, log());  // the console has the same lines as the log
  EXPECT_TRUE(copyFolders(temp).empty());
  for (const auto& caller : testing::linesWith(readFile(parents), "/")) {
    EXPECT_EQ(caller, fs::canonical(VELTRA_UPDATER_BINARY).string());
  }
  EXPECT_EQ(readFile(repo.root / "data/new.txt"), "v2\n");
  EXPECT_TRUE(testing::waitForFile(marker));
}

}  // namespace
}  // namespace veltra::updater
