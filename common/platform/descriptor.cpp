/*
 * Wraps close, the raw pidfd_open system call and strerror; CloseFd resets the descriptor even
 * when close fails.
 */
#include "common/platform/descriptor.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace veltra::platform {

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace veltra::platform
