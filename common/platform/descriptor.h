#pragma once
// Small POSIX helpers the platform layers share: closing a descriptor once,
// and the system's text for an error number.

#include <string>

namespace veltra::platform {

// Closes `fd` if it is open and marks it closed (-1), so a second call does nothing.
void CloseFd(int& fd);

// The system's text for `error` ("No such file or directory").
std::string ErrnoText(int error);

}  // namespace veltra::platform
