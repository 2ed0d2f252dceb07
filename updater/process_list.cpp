/*
 * Finds processes by name from the numbered folders of /proc, using each one's stat file and, if
 * that name differs, its exe link. ListProcesses turns the matches into text, isProcessRunning
 * searches that text, and waitForProcessExit repeats the check until the name is gone or time is
 * up. Nothing is kept between calls, so each check walks the table again.
 */
#include "updater/process_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <system_error>
#include <thread>

namespace veltra::updater {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && Lower(a) == Lower(b);
}

// A read error ends the loop just like the end of the file, so the caller gets what arrived until
// then, or an empty string if opening failed.
std::string ReadSmallFile(const std::filesystem::path& file) {
  std::string out;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buffer[1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > 8192) break;
  }
  ::close(fd);
  return out;
}

struct ProcessName {
  std::string comm;
  char state = '?';
};

// /proc/<pid>/stat reads "<pid> (<comm>) <state> ..."; comm may itself hold
// parentheses, so it ends at the last one.
bool ReadStat(const std::filesystem::path& dir, ProcessName* out) {
  const std::string stat = ReadSmallFile(dir / "stat");
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open ||
      close + 2 >= stat.size()) {
    return false;
  }
  // For "7 (a) b) S 1" open is 2 and close is 7, which gives comm "a) b" and, past the space,
  // state 'S'.
  out->comm = stat.substr(open + 1, close - open - 1);
  out->state = stat[close + 2];
  return true;
}

std::string ExeBaseName(const std::filesystem::path& dir) {
  std::error_code ec;
  std::string target = std::filesystem::read_symlink(dir / "exe", ec).string();
  if (ec) return {};
  constexpr std::string_view kDeleted = " (deleted)";
  // The kernel adds this suffix once the program file has been unlinked, so a running program that
  // was replaced still matches by name.
  if (target.ends_with(kDeleted)) target.resize(target.size() - kDeleted.size());
  return std::filesystem::path(target).filename().string();
}

}  // namespace

std::string ListProcesses(std::string_view imageName, const std::filesystem::path& proc) {
  std::string listing;
  std::error_code ec;
  std::filesystem::directory_iterator it(proc, ec);
  if (ec) return listing;
  for (const auto& entry : it) {
    const std::string pid = entry.path().filename().string();
    if (pid.empty() || !std::ranges::all_of(pid, [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    ProcessName name;
    if (!ReadStat(entry.path(), &name)) continue;  // gone meanwhile
    if (name.state == 'Z' || name.state == 'X') continue;
    std::string shown;
    if (SameName(name.comm, imageName)) {
      shown = name.comm;
    } else if (std::string exe = ExeBaseName(entry.path()); SameName(exe, imageName)) {
      shown = exe;
    } else {
      continue;
    }
    listing += shown + " " + pid + "\n";
  }
  return listing;
}

bool isProcessRunning(std::string_view imageName) {
  // An empty text is found in every string, even an empty listing, so the answer would otherwise
  // be true.
  if (imageName.empty()) return false;
  return Lower(ListProcesses(imageName)).find(Lower(imageName)) != std::string::npos;
}

void waitForProcessExit(Log& log, std::string_view imageName, WaitLimits limits) {
  log.logMsg("Waiting for {} to exit...", imageName);
  const auto deadline = std::chrono::steady_clock::now() + limits.limit;
  // With the default limits the check runs at most 60 times, at 0, 500 and so on up to 29500 ms; a
  // limit of zero warns without checking.
  while (std::chrono::steady_clock::now() < deadline) {
    if (!isProcessRunning(imageName)) {
      log.logMsg("{} has exited", imageName);
      return;
    }
    std::this_thread::sleep_for(limits.poll);
  }
  log.logMsg("WARN: timeout waiting for {}, proceeding anyway", imageName);
}

}  // namespace veltra::updater
