/*
 * Finds a git program, runs it on the game root and reports its output and status. FindGitClient
 * picks the program and remembers the search path, CaptureGit runs it and gathers what it prints,
 * and runGit adds the log entry. RunStatus turns the way the process ended into the error both
 * return. CheckRemoteUrl is not called by either runner, so callers have to apply it themselves
 * before a fetch.
 */
#include "updater/git.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/platform/child_process.h"
#include "common/platform/executable_path.h"

namespace veltra::updater {
namespace {

const std::string kGitName = "git" + std::string(platform::kExeSuffix);

bool IsExecutableFile(const std::filesystem::path& file) {
  struct stat st{};
  // The regular file test is needed because a folder with search permission also passes X_OK.
  return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // Only the text is lowered, so the prefix must be given in lower case. The cast matters
    // because tolower is undefined for negative char values.
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// "exit status N" or the signal that ended the run; nothing for status 0.
Result<void> RunStatus(const Result<platform::ExitStatus>& ended) {
  if (!ended) return std::unexpected(ended.error());
  if (ended->code) {
    if (*ended->code == 0) return {};
    return Fail(fmt::format("exit status {}", *ended->code));
  }
  return Fail(fmt::format("signal: {}", ::strsignal(ended->signal.value_or(0))));
}

}  // namespace

std::string_view TrimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

std::filesystem::path PrivateGitPath(const std::filesystem::path& root) {
  return root / "mingit" / "mingw64" / "bin" / kGitName;
}

Result<GitClient> FindGitClient(const std::filesystem::path& root, std::string_view searchPath) {
  const auto own = PrivateGitPath(root);
  struct stat st{};
  // errno is read only when stat has failed. ENOTDIR means that a part of the path, such as
  // "mingit", is a file. Any other failure, such as a denied folder, still selects the private
  // client, so the trouble surfaces when it is started and is not hidden by the system's git.
  if (::stat(own.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR)) {
    return GitClient{own, own.parent_path(), std::string(searchPath)};
  }
  // Empty and relative entries of the search path lead into the working folder: skipped.
  std::size_t start = 0;
  // For "/usr/bin:/bin" (13 characters) the first entry ends at 8 and the next starts at 9; it
  // ends at 13, and start becomes 14, which ends the loop.
  while (start <= searchPath.size()) {
    auto end = searchPath.find(':', start);
    if (end == std::string_view::npos) end = searchPath.size();
    const std::string_view folder = searchPath.substr(start, end - start);
    if (!folder.empty() && folder.front() == '/') {
      const auto candidate = std::filesystem::path(folder) / kGitName;
      if (IsExecutableFile(candidate)) {
        return GitClient{candidate, candidate.parent_path(), std::string(searchPath)};
      }
    }
    start = end + 1;
  }
  return Fail("git not found: " + own.string());
}

GitRun CaptureGit(const GitClient& git, const std::filesystem::path& root,
                  std::span<const std::string> args) {
  GitRun run;
  platform::SpawnOptions options;
  options.argv = {git.program.string(), "-C", root.string()};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  // The client's own folder first, so it finds its helper programs before others.
  const std::string path = git.searchPath.empty()
                               ? git.folder.string()
                               : git.folder.string() + ":" + git.searchPath;
  // With an empty search path no colon is added, because an empty PATH entry would stand for the
  // working folder.
  options.env = platform::EnvironmentWith("PATH", path);
  // A git that reads its standard input gets the end at once and does not wait for typing.
  options.in = platform::kNullDevice;
  options.out = platform::kPipe;
  options.err = platform::kSameAsOut;
  auto child = platform::SpawnChild(options);
  if (!child) {
    run.status = Fail(fmt::format("start {}: {}", options.argv[0], child.error().text));
    return run;
  }

  // The pipe is drained before Wait: a child that fills it would block on writing while this side
  // blocked on its exit.
  const int output = child->TakeStdout();
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(output, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(output);
  run.status = RunStatus(child->Wait());
  return run;
}

Result<void> runGit(Log& log, const GitClient& git, const std::filesystem::path& root,
                    std::span<const std::string> args) {
  GitRun run = CaptureGit(git, root, args);
  // Output is logged for failed runs too, while a silent run leaves no entry; its status still
  // reaches the caller.
  if (const auto text = TrimSpace(run.output); !text.empty()) {
    log.logMsg("git {}: {}", args.empty() ? "" : args.front(), text);
  }
  return run.status;
}

Result<void> CheckRemoteUrl(std::string_view url) {
  if (url.empty()) return Fail("remote origin has no address");
  if (StartsWithNoCase(url, "https://") || StartsWithNoCase(url, "file://")) return {};
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
    return Fail("refusing to fetch over " + std::string(url.substr(0, scheme)) +
                ": only https URLs and local paths are allowed");
  }
  // Git reads "host:path" (a colon before any slash) as ssh, "helper::address"
  // as a remote helper; anything else is a path on this machine.
  const auto colon = url.find(':');
  // Without a slash find gives npos, the largest value, so "host:repo" is refused. "host:dir/repo"
  // has its colon at 4 and slash at 8 and is refused too; "/srv/a:b" has its slash at 0 and passes
  // as a path.
  if (colon != std::string_view::npos && colon < url.find('/')) {
    return Fail("refusing to fetch over ssh or a remote helper: only https URLs and local paths are allowed");
  }
  return {};
}

}  // namespace veltra::updater
