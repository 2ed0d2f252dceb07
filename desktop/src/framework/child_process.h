#pragma once
// The framework's child-process facility: a child started with three pipes
// (common/platform/child_process.h), one thread per process that turns its
// output into line events and reaps it, and the handle through which it is
// signalled.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/platform/child_process.h"

namespace veltra::framework {

struct ChildEvent {
  enum class Kind {
    Stdout,      // `text`: one line of standard output, without its line feed
    Stderr,      // `text`: one line of standard error
    Error,       // `text`: why a pipe could not be read
    Terminated,  // the last event: the process has ended and been reaped
  };
  Kind kind;
  std::string text;
  std::optional<int> code;    // Terminated: exit status when it exited
  std::optional<int> signal;  // Terminated: signal number when a signal ended it
};

// The events of one process in the order they happened. Next waits for the
// next one and returns nothing once the termination event has been taken.
class ChildEvents {
 public:
  std::optional<ChildEvent> Next();

  struct Queue;
  explicit ChildEvents(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

 private:
  std::shared_ptr<Queue> queue_;
};

// A running (or ended, not yet released) child. Holds the writing end of the
// process's standard input open for as long as it lives; releasing the
// handle does not stop the process.
class ChildProcess {
 public:
  explicit ChildProcess(platform::Child child) : child_(std::move(child)) {}

  int Pid() const { return child_.Pid(); }
  // Sends `signal` through the pidfd; an ended process is no error.
  Result<void> Signal(int signal) const;
  Result<void> Kill() const;  // SIGKILL
  // Whether the process has ended within `timeout`.
  bool WaitForExit(std::chrono::milliseconds timeout) const;
  // SIGTERM, then up to `grace` for the process to end by itself, then
  // SIGKILL. Returns whether it ended within the grace time.
  bool Stop(std::chrono::milliseconds grace) const;

 private:
  platform::Child child_;
};

struct Command {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::optional<std::vector<std::string>> env;  // none: this process's environment
};

// The program `name` (with the platform's executable suffix) in the folder of
// the running executable.
Result<Command> SidecarCommand(std::string_view name);

struct Spawned {
  ChildEvents events;
  ChildProcess process;
};

// Starts the program with its standard input, output and error as pipes to
// this process; the working folder is inherited, the environment too unless
// the command gives one. The child begins with default signal handling and
// an empty signal mask.
Result<Spawned> Spawn(const Command& command);

// Starts the program with everything inherited (standard streams included)
// and lets go of it: it is neither watched nor waited for. The error is the
// system's text alone ("Permission denied").
Result<void> SpawnDetached(const Command& command);

}  // namespace veltra::framework
