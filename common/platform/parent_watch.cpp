#include "common/platform/parent_watch.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "common/platform/descriptor.h"

namespace veltra::platform {

Result<std::optional<pid_t>> ParentPidFromEnvironment() {
  const char* value = std::getenv(kParentPidVariable);
  if (value == nullptr) return std::nullopt;
  const std::string_view text(value);
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (ec != std::errc() || end != text.data() + text.size() || pid <= 1)
    return Fail(std::string(kParentPidVariable) + " is not a process id: \"" + std::string(text) + "\"");
  return pid;
}

Result<void> WhenParentEnds(pid_t parent, std::function<void()> ended) {
  int pidfd = PidfdOpen(parent);
  if (pidfd < 0 && errno != ESRCH) return Fail("watch process " + std::to_string(parent) + ": " + ErrnoText(errno));
  // Asked after the pidfd is open: while `parent` is still this process's
  // parent it cannot have ended, so its id was not reused and the pidfd is
  // the parent's. Once it ended, this process has another parent.
  const bool gone = pidfd < 0 || ::getppid() != parent;
  try {
    std::thread([pidfd, gone, ended = std::move(ended)]() mutable {
      // The pidfd turns readable once the process has ended.
      pollfd ready{pidfd, POLLIN, 0};
      int polled = 0;
      while (!gone && (polled = ::poll(&ready, 1, -1)) < 0 && errno == EINTR) {
      }
      CloseFd(pidfd);
      if (gone || polled > 0) ended();
    }).detach();
  } catch (const std::system_error& err) {
    CloseFd(pidfd);
    return Fail(std::string("start the watch of the parent process: ") + err.what());
  }
  return {};
}

}  // namespace veltra::platform
