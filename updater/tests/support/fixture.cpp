/*
 * Builds the surroundings for the updater's tests from real parts: temporary folders, git
 * repositories, shell scripts and processes. GameRepo first calls IsolateGit, which changes the
 * environment of the whole test process, so git commands started later see it too. Paths that go
 * into shell text pass through Quote, and Sh turns a failed command into a test failure.
 * LogMessages and LinesWith pick lines out of text, such as what ReadFile and RunUpdaterProgram
 * return.
 */
#include "updater/tests/support/fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/platform/known_folders.h"
#include "updater/git.h"
#include "common/platform/child_process.h"

namespace veltra::updater::testing {

TempFolder::TempFolder() {
  std::string pattern = (platform::TempDir() / "updater-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    // Fatal assertions cannot be used in a constructor; path_ stays empty, which tells the
    // destructor to remove nothing.
    ADD_FAILURE() << "mkdtemp " << pattern;
    return;
  }
  // Canonical, so paths compare equal to what git and the kernel report.
  path_ = std::filesystem::canonical(pattern);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string Quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Single quotes cannot hold a single quote, so the text is closed, an escaped quote added
      // and the text reopened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

void Sh(const std::string& command) {
  const int status = std::system(command.c_str());
  // ASSERT_TRUE returns from Sh only, so the calling test carries on after a failed command.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "failed: " << command;
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::filesystem::path& file, std::string_view text, unsigned mode) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  std::filesystem::permissions(file, static_cast<std::filesystem::perms>(mode));
}

void IsolateGit(const std::filesystem::path& home) {
  std::filesystem::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  ::setenv("GIT_AUTHOR_NAME", "Updater Test", 1);
  ::setenv("GIT_AUTHOR_EMAIL", "updater-test@example.invalid", 1);
  ::setenv("GIT_COMMITTER_NAME", "Updater Test", 1);
  ::setenv("GIT_COMMITTER_EMAIL", "updater-test@example.invalid", 1);
}

GameRepo::GameRepo(const std::filesystem::path& folder)
    : base(folder), origin(folder / "origin.git"), root(folder / "game"), work(folder / "work") {
  // This must precede the first git command, since the commit below relies on the identity it
  // sets.
  IsolateGit(base / "home");
  Sh("git init -q --bare -b main " + Quote(origin.string()));
  Sh("git clone -q " + Quote(origin.string()) + " " + Quote(work.string()) + " 2>/dev/null");
  WriteFile(work / ".gitignore", "mingit/\nVeltrafab*\n*.keep\n");
  WriteFile(work / "readme.txt", "v1\n");
  Sh("cd " + Quote(work.string()) + " && git checkout -q -b main && git add -A && " +
     "git commit -qm first && git push -q origin main");
  // Cloned after the push, the game root starts at the first commit; later PushCommit calls move
  // origin ahead and leave this clone behind.
  Sh("git clone -q " + Quote(origin.string()) + " " + Quote(root.string()));
}

void GameRepo::PushCommit(const std::string& file, const std::string& text) const {
  WriteFile(work / file, text);
  // git commit fails when nothing changed, so pushing the text a file already has is reported as a
  // failed command.
  Sh("cd " + Quote(work.string()) + " && git add -A && git commit -qm " + Quote("change " + file) +
     " && git push -q origin main");
}

std::string UniqueName(std::string_view prefix) {
  return std::string(prefix) + std::to_string(::getpid());
}

void WriteFakeGame(const std::filesystem::path& root, const std::string& name,
                   const std::filesystem::path& marker) {
  const std::string partial = Quote(marker.string() + ".partial");
  // $$ stays the main shell's pid inside $(...), so readlink shows the streams the game was given
  // and not the substitution's pipe. The marker holds the folder, then streams 0, 1 and 2.
  WriteFile(root / name,
            "#!/bin/sh\nstreams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
            "{ pwd; echo \"$streams\"; } > " + partial + " && mv " + partial + " " +
                Quote(marker.string()) + "\n",
            0755);
}

void WritePrivateGit(const std::filesystem::path& root, const std::string& body) {
  const char* path = std::getenv("PATH");
  const auto systemGit = FindGitClient(root / "no-private-client", path != nullptr ? path : "");
  ASSERT_TRUE(systemGit) << systemGit.error().text;
  WriteFile(PrivateGitPath(root),
            "#!/bin/sh\nREAL_GIT=" + Quote(systemGit->program.string()) + "\n" + body, 0755);
}

bool WaitForFile(const std::filesystem::path& file, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(file)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

pid_t StartNamedSleeper(const std::filesystem::path& folder, const std::string& name,
                        const std::string& seconds) {
  const auto program = folder / name;
  // The file name becomes the process's command name, which is how ListProcesses can find the
  // sleeper.
  std::filesystem::copy_file("/bin/sleep", program, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(program, std::filesystem::perms(0755));
  platform::SpawnOptions options;
  options.argv = {program.string(), seconds};
  auto child = platform::SpawnChild(options);
  EXPECT_TRUE(child) << child.error().text;
  return child ? child->Pid() : -1;
}

ProgramRun RunUpdaterProgram(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                             const std::string& envPrefix) {
  // envPrefix goes in unquoted so that the shell reads it as assignments for this one command.
  std::string command = "cd " + Quote(cwd.string()) + " && " + envPrefix + " " +
                        Quote(VELTRA_UPDATER_BINARY);
  for (const auto& a : args) command += " " + Quote(a);
  const auto out = cwd / "updater.stdout";
  const auto err = cwd / "updater.stderr";
  command += " </dev/null >" + Quote(out.string()) + " 2>" + Quote(err.string());
  ProgramRun run;
  const int status = std::system(command.c_str());
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  return run;
}

// Unstamped lines are dropped, so an entry of several lines yields just its first.
std::vector<std::string> LogMessages(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // "[YYYY-MM-DD HH:MM:SS] " is 22 characters.
    if (line.size() >= 22 && line[0] == '[' && line[20] == ']' && line[21] == ' ') {
      out.push_back(line.substr(22));
    }
  }
  return out;
}

std::vector<std::string> LinesWith(const std::string& text, std::string_view needle) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(needle) != std::string::npos) out.push_back(line);
  }
  return out;
}

}  // namespace veltra::updater::testing
