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
using testing::Quote;
using testing::ReadFile;
using testing::WriteFile;

unsigned ModeOf(const fs::path& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::vector<fs::path> CopyFolders(const fs::path& temp) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(temp)) {
    if (e.path().filename().string().starts_with("veltra-updater-")) out.push_back(e.path());
  }
  return out;
}

TEST(UpdaterPrivateCopy, IsOwnerOnlyAndNeverWrittenThroughAPlantedLink) {
  testing::TempFolder tmp;
  const fs::path temp = tmp.Path() / "shared-temp";
  const fs::path victim = tmp.Path() / "victim";
  WriteFile(tmp.Path() / "program", "program bytes", 0755);
  WriteFile(victim, "precious");
  fs::create_directories(temp);
  fs::create_symlink(victim, temp / "veltra-updater");

  auto copy = MakePrivateCopy(tmp.Path() / "program", temp);
  ASSERT_TRUE(copy) << copy.error().text;
  EXPECT_TRUE(std::regex_match(copy->string(),
                               std::regex(temp.string() + "/veltra-updater-[A-Za-z0-9]{6}/veltra-updater")))
      << *copy;
  EXPECT_EQ(ReadFile(*copy), "program bytes");
  EXPECT_EQ(ModeOf(*copy), 0700u);
  EXPECT_EQ(ModeOf(copy->parent_path()), 0700u);
  EXPECT_EQ(ReadFile(victim), "precious");

  // A destination that exists, even as a link, is refused.
  auto again = copyFile(tmp.Path() / "program", temp / "veltra-updater");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text, "create " + (temp / "veltra-updater").string() + ": File exists");
  EXPECT_EQ(ReadFile(victim), "precious");

  auto unreadable = MakePrivateCopy(tmp.Path() / "no-such-program", temp);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().text, "open " + (tmp.Path() / "no-such-program").string() +
                                         ": No such file or directory");
  EXPECT_EQ(CopyFolders(temp).size(), 1u);  // the failed one left no folder behind
}

TEST(UpdaterPrivateCopy, OlderCopiesAreRemovedAndNothingElse) {
  testing::TempFolder tmp;
  const fs::path temp = tmp.Path();
  WriteFile(temp / "program", "program bytes", 0755);
  auto oldCopy = MakePrivateCopy(temp / "program", temp);
  auto shared = MakePrivateCopy(temp / "program", temp);
  auto current = MakePrivateCopy(temp / "program", temp);
  ASSERT_TRUE(oldCopy && shared && current);
  WriteFile(shared->parent_path() / "someone-elses.txt", "x");
  fs::create_directories(temp / "elsewhere");
  WriteFile(temp / "elsewhere/veltra-updater", "x");
  fs::create_directory_symlink(temp / "elsewhere", temp / "veltra-updater-abcdef");

  RemoveOldCopies(temp, *current);

  EXPECT_FALSE(fs::exists(oldCopy->parent_path()));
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
  UpdaterProgram() : repo(tmp.Path()) {
    fs::create_directories(temp);
    repo.PushCommit("data/new.txt", "v2\n");
    testing::WriteFakeGame(repo.root, "Veltrafab", marker);
    testing::WritePrivateGit(repo.root, "readlink /proc/$PPID/exe >> " + Quote(parents.string()) +
                                            "\necho \"$PATH\" > " + Quote(pathSeen.string()) +
                                            "\nexec \"$REAL_GIT\" \"$@\"\n");
  }
  std::string Env() const { return "TMPDIR=" + Quote(temp.string()); }
  std::string LogText() const { return ReadFile(repo.root / "updater.log"); }

  testing::TempFolder tmp;
  testing::GameRepo repo;
  const fs::path temp = tmp.Path() / "temp";
  const fs::path marker = tmp.Path() / "game-started";
  const fs::path parents = tmp.Path() / "git-parents";
  const fs::path pathSeen = tmp.Path() / "git-path";
};

TEST_F(UpdaterProgram, StageOneStartsTheUpdateFromAPrivateCopy) {
  auto run = testing::RunUpdaterProgram({"--app-dir", repo.root.string()}, tmp.Path(), Env());
  EXPECT_EQ(run.status, 0) << run.out << run.err;

  ASSERT_TRUE(testing::WaitForFile(marker, 90s)) << LogText();
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (LogText().find("Update completed successfully!") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_NE(LogText().find("] running from temp: true\n"), std::string::npos) << LogText();
  EXPECT_NE(LogText().find("] Update completed successfully!\n"), std::string::npos) << LogText();
  EXPECT_EQ(ReadFile(repo.root / "data/new.txt"), "v2\n");

  // Every git run of stage 2 came from the copy in the private folder.
  const auto folders = CopyFolders(temp);
  ASSERT_EQ(folders.size(), 1u);
  const fs::path copy = folders[0] / "veltra-updater";
  EXPECT_EQ(ModeOf(folders[0]), 0700u);
  EXPECT_EQ(ModeOf(copy), 0700u);
  const auto callers = testing::LinesWith(ReadFile(parents), "/");
  EXPECT_GE(callers.size(), 5u);  // rev-parse, remote, fetch, reset, clean
  for (const auto& caller : callers) EXPECT_EQ(caller, copy.string());
  EXPECT_TRUE(ReadFile(pathSeen).starts_with((repo.root / "mingit/mingw64/bin:").string()));
}

TEST_F(UpdaterProgram, FromTempRunsTheUpdateInPlace) {
  auto run = testing::RunUpdaterProgram({"--app-dir", repo.root.string(), "--from-temp"}, tmp.Path(), Env());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, LogText());  // the console has the same lines as the log
  EXPECT_TRUE(CopyFolders(temp).empty());
  for (const auto& caller : testing::LinesWith(ReadFile(parents), "/")) {
    EXPECT_EQ(caller, fs::canonical(VELTRA_UPDATER_BINARY).string());
  }
  EXPECT_EQ(ReadFile(repo.root / "data/new.txt"), "v2\n");
  EXPECT_TRUE(testing::WaitForFile(marker));
}

}  // namespace
}  // namespace veltra::updater
