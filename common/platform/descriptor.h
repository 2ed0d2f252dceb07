#pragma once
// Small POSIX helpers the platform layers share: closing a descriptor once,
// a pidfd for a process, and the system's text for an error number.

#include <sys/types.h>

#include <string>

namespace veltra::platform {

// Closes `fd` if it is open and marks it closed (-1), so a second call does nothing.
void CloseFd(int& fd);

// A close-on-exec pidfd for the process `pid` (pidfd_open), or -1 with errno set.
int PidfdOpen(pid_t pid);

// The system's text for `error` ("No such file or directory").
std::string ErrnoText(int error);

}  // namespace veltra::platform
