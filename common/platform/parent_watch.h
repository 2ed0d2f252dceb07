#pragma once
// A program started by another that must not outlive it (the game server,
// started by the desktop program): the starter puts its process id in the
// child's environment under kParentPidVariable, and the child watches that
// process through a pidfd, so a process id the system has since given to
// another process is never taken for the starter.

#include <sys/types.h>

#include <functional>
#include <optional>

#include "common/error.h"

namespace veltra::platform {

inline constexpr char kParentPidVariable[] = "VELTRA_PARENT_PID";

// The starter's process id from this process's environment: nullopt when the
// variable is not set, an error when it holds no process id.
Result<std::optional<pid_t>> ParentPidFromEnvironment();

// Calls `ended` once, on a thread of its own, when the process `parent` has
// ended; at once when it is not (or no longer) this process's parent. The
// thread starts with this thread's signal mask. The error names the step
// that failed; `ended` is then never called (nor when the wait itself
// fails, which a valid pidfd never does).
Result<void> WhenParentEnds(pid_t parent, std::function<void()> ended);

}  // namespace veltra::platform
