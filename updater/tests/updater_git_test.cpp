// Finding the git client, its runs and their logging, and which remotes may be fetched.

#include "updater/git.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "updater/tests/support/fixture.h"

namespace veltra::updater {
namespace {

namespace fs = std::filesystem;
using testing::WriteFile;

// A refusal is compared by its beginning, which leaves the rest of the message free. The address
// in capitals checks that the scheme is matched regardless of letter case.
TEST(UpdaterRemoteUrl, AdmitsOnlyHttpsAndLocalPaths) {
  struct Case {
    std::string url;
    std::string refusal;  // empty: admitted
  } cases[] = {
      {"https://example.invalid/game.git", ""},
      {"HTTPS://example.invalid/game.git", ""},
      {"/srv/git/game.git", ""},
      {"../game.git", ""},
      {"game.git", ""},
      {"file:///srv/git/game.git", ""},
      {"http://example.invalid/game.git", "refusing to fetch over http"},
      {"git://example.invalid/game.git", "refusing to fetch over git"},
      {"ssh://git@example.invalid/game.git", "refusing to fetch over ssh"},
      {"git@example.invalid:game.git", "refusing to fetch over ssh or a remote helper"},
      {"ext::sh -c evil", "refusing to fetch over ssh or a remote helper"},
      {"", "remote origin has no address"},
  };
  for (const auto& c : cases) {
    auto checked = CheckRemoteUrl(c.url);
    if (c.refusal.empty()) {
      EXPECT_TRUE(checked) << c.url << ": " << checked.error().text;
    } else {
      // The error can be read only if the address was refused, so an admitted one ends the test
      // here; the other branch reports and goes on with the next case.
      ASSERT_FALSE(checked) << c.url;
      EXPECT_TRUE(checked.error().text.starts_with(c.refusal)) << c.url << ": " << checked.error().text;
    }
  }
}

class UpdaterGitRun : public ::testing::Test {
 protected:
  UpdaterGitRun() : repo(tmp.Path()), log(::open("/dev/null", O_WRONLY | O_CLOEXEC)) {
    EXPECT_TRUE(log.Open(tmp.Path() / "log"));
  }
  ~UpdaterGitRun() override { ::close(log.ConsoleFd()); }
  std::vector<std::string> Messages() const {
    return testing::LogMessages(testing::ReadFile(tmp.Path() / "log"));
  }

  // The order matters: repo is built inside tmp, and since members are destroyed in reverse, log
  // goes before the folder its file lies in.
  testing::TempFolder tmp;
  testing::GameRepo repo;
  Log log;
};

TEST_F(UpdaterGitRun, PrivateClientComesFirstOnItsOwnPath) {
  const fs::path empty = tmp.Path() / "empty-bin";
  fs::create_directories(empty);
  // With no client in the game root and an empty folder as search path the lookup fails, and the
  // message names the private path.
  auto missing = FindGitClient(repo.root, empty.string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "git not found: " + PrivateGitPath(repo.root).string());

  // The empty and the relative entry stand before the real ones; the client found must still have
  // an absolute path.
  auto systemGit = FindGitClient(repo.root, ":relative:" + std::string(std::getenv("PATH")));
  ASSERT_TRUE(systemGit);
  EXPECT_TRUE(systemGit->program.is_absolute());

  // The private client, a stand-in that shows its arguments and search path.
  const fs::path own = PrivateGitPath(repo.root);
  WriteFile(own, "#!/bin/sh\necho \"args: $*\"\necho \"path: $PATH\"\n", 0755);
  auto client = FindGitClient(repo.root, "/usr/bin:/bin");
  ASSERT_TRUE(client);
  EXPECT_EQ(client->program, own);
  const std::string args[] = {"status", "--short"};
  ASSERT_TRUE(runGit(log, *client, repo.root, args));
  // Several lines of output stay one log entry.
  EXPECT_EQ(testing::ReadFile(tmp.Path() / "log").substr(22),
            "git status: args: -C " + repo.root.string() + " status --short\npath: " +
                own.parent_path().string() + ":/usr/bin:/bin\n");
}

TEST_F(UpdaterGitRun, FailureIsTheExitStatusAndSilentRunsLogNothing) {
  auto git = FindGitClient(repo.root, std::getenv("PATH"));
  ASSERT_TRUE(git);
  // rev-parse with -q prints nothing for an unknown name and ends with status 1, so the failure
  // shows in the result alone.
  const std::string quietFailure[] = {"rev-parse", "--verify", "-q", "no-such-branch"};
  auto failed = runGit(log, *git, repo.root, quietFailure);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "exit status 1");
  const std::string quietSuccess[] = {"status", "--porcelain"};
  EXPECT_TRUE(runGit(log, *git, repo.root, quietSuccess));
  EXPECT_TRUE(Messages().empty());

  const std::string noisyFailure[] = {"checkout", "no-such-branch"};
  EXPECT_FALSE(runGit(log, *git, repo.root, noisyFailure));
  const auto logged = Messages();
  // Messages reads the whole log again, so a count of one also shows that the two runs above left
  // nothing; the check guards the index below too.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(logged[0].starts_with("git checkout: error: pathspec 'no-such-branch'")) << logged[0];
}

}  // namespace
}  // namespace veltra::updater
