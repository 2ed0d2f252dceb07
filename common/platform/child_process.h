#pragma once
// Starting child processes over POSIX: posix_spawn with an argument vector
// (never a shell), the standard streams inherited, on /dev/null, on a given
// descriptor or on close-on-exec pipes to this process, and a pidfd through
// which the child is signalled and reaped, so a process id that the system
// has since given to another process is never signalled.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"

namespace veltra::platform {

// What a standard stream of the child is; a descriptor >= 0 is given to it.
inline constexpr int kInherit = -1;     // the stream stays this process's own
inline constexpr int kNullDevice = -2;  // the stream is /dev/null
inline constexpr int kPipe = -3;        // a pipe to this process
inline constexpr int kSameAsOut = -4;   // standard error only: where standard output goes

struct SpawnOptions {
  std::vector<std::string> argv;                // argv[0] is the program's path
  std::optional<std::vector<std::string>> env;  // none: this process's environment
  std::optional<std::filesystem::path> cwd;     // none: this process's working folder
  int in = kInherit;
  int out = kInherit;
  int err = kInherit;
  bool newSession = false;  // detach from this process's terminal
};

// How a child ended: its exit status or the signal that ended it.
struct ExitStatus {
  std::optional<int> code;
  std::optional<int> signal;
};

// A started child. Holds the pidfd and this process's ends of the pipes that
// were asked for (-1 for the others) until it is destroyed or they are taken;
// destroying it neither stops nor reaps the process.
class Child {
 public:
  Child(pid_t pid, int pidfd, int stdinFd, int stdoutFd, int stderrFd)
      : pid_(pid), pidfd_(pidfd), stdinFd_(stdinFd), stdoutFd_(stdoutFd), stderrFd_(stderrFd) {}
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  ~Child();

  pid_t Pid() const { return pid_; }
  int Pidfd() const { return pidfd_; }
  int StdinFd() const { return stdinFd_; }
  // The pipe ends, handed over to the caller, who closes them.
  int TakeStdout() { return std::exchange(stdoutFd_, -1); }
  int TakeStderr() { return std::exchange(stderrFd_, -1); }

  // Sends `signal` through the pidfd; a process that has ended is no error.
  Result<void> Signal(int signal) const;
  // Whether the process has ended within `timeout` (it is not reaped).
  bool WaitForExit(std::chrono::milliseconds timeout) const;
  // Waits for the process to end and reaps it.
  Result<ExitStatus> Wait() const { return ReapChild(pidfd_); }

  // Waits for the process of `pidfd` to end and reaps it.
  static Result<ExitStatus> ReapChild(int pidfd);

 private:
  void CloseAll();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int stdinFd_ = -1;
  int stdoutFd_ = -1;
  int stderrFd_ = -1;
};

// Starts the program of `options.argv[0]` without waiting for it. The child
// begins with default signal handling and an empty signal mask, whatever
// this process ignores or blocks (SIGPIPE, a GUI toolkit's signals). When the
// program cannot be started the error is the system's text alone ("No such
// file or directory"), for the caller to say what it was starting; the
// other errors name their step ("create pipes: ...").
Result<Child> SpawnChild(const SpawnOptions& options);

// This process's environment with the variable `name` set to `value`
// (replacing any value it has).
std::vector<std::string> EnvironmentWith(std::string_view name, std::string_view value);

}  // namespace veltra::platform
