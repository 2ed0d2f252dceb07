#pragma once
// What the updater's tests share: private folders, a game root that is a
// clone of a local bare repository, a stand-in desktop program, and runs of
// the updater program itself.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace veltra::updater::testing {

// A new folder below $TMPDIR (or /tmp), removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The text quoted for /bin/sh.
std::string Quote(std::string_view text);

// Runs a /bin/sh command and fails the test when it does not end with status 0.
void Sh(const std::string& command);

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, std::string_view text, unsigned mode = 0644);

// Points git at a private HOME with a fixed identity and no system config,
// so the machine's git configuration is neither read nor touched.
void IsolateGit(const std::filesystem::path& home);

// A bare repository "origin.git" with a branch main, a clone of it as the
// game root "game", and a second clone "work" to push new commits from.
// The game root's .gitignore ignores "mingit/", "Veltrafab*" and "*.keep".
struct GameRepo {
  explicit GameRepo(const std::filesystem::path& base);
  // Commits file (relative to the working tree) with text on origin's main.
  void PushCommit(const std::string& file, const std::string& text) const;

  std::filesystem::path base, origin, root, work;
};

// A name no other test or program on the machine uses: prefix and the pid.
std::string UniqueName(std::string_view prefix);

// A shell script root/<name> that writes its working folder and where its
// standard output goes to marker (atomically), then exits.
void WriteFakeGame(const std::filesystem::path& root, const std::string& name,
                   const std::filesystem::path& marker);

// A stand-in for the private git client of root: a shell script that has the
// system's git in $REAL_GIT and runs body.
void WritePrivateGit(const std::filesystem::path& root, const std::string& body);

// Waits until the file exists or the limit passes; true when it exists.
bool WaitForFile(const std::filesystem::path& file,
                 std::chrono::milliseconds limit = std::chrono::seconds(20));

// A copy of /bin/sleep named name in folder, started with the given argument.
pid_t StartNamedSleeper(const std::filesystem::path& folder, const std::string& name,
                        const std::string& seconds = "600");

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the updater program with args, standard input from /dev/null, in cwd.
ProgramRun RunUpdaterProgram(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                             const std::string& envPrefix = "");

// The messages of a log's stamped lines, in order, without their stamps.
std::vector<std::string> LogMessages(const std::string& text);

// The lines of text that contain needle.
std::vector<std::string> LinesWith(const std::string& text, std::string_view needle);

}  // namespace veltra::updater::testing
