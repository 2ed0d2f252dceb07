#pragma once
// The git runs of the update: the client the installation brings (or the
// system's), each run with -C the game root and its output logged as one entry.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"
#include "updater/log.h"

namespace veltra::updater {

struct GitClient {
  std::filesystem::path program;  // full path of the git program
  std::filesystem::path folder;   // put first on PATH for its runs
  std::string searchPath;         // the PATH it was looked up on
};

// mingit/mingw64/bin/git below the game root.
std::filesystem::path PrivateGitPath(const std::filesystem::path& root);

// The private client when its file is there (any outcome of the check other
// than "no such file" counts as there), else git found on searchPath.
Result<GitClient> FindGitClient(const std::filesystem::path& root, std::string_view searchPath);

struct GitRun {
  std::string output;    // standard output and standard error together
  Result<void> status;   // the run's error ("exit status 128"), if any
};

// Runs git -C root <args...> and waits for it.
GitRun CaptureGit(const GitClient& git, const std::filesystem::path& root,
                  std::span<const std::string> args);

// CaptureGit, and the collected text, trimmed, logged as "git <subcommand>: <text>".
Result<void> runGit(Log& log, const GitClient& git, const std::filesystem::path& root,
                    std::span<const std::string> args);

// Only an https URL or a local path may be fetched from: the fetched code is
// run, and any other transport leaves it open to change on the way.
Result<void> CheckRemoteUrl(std::string_view url);

std::string_view TrimSpace(std::string_view text);

}  // namespace veltra::updater
