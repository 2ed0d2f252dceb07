#pragma once
// Child processes through posix_spawn: an argument vector, never a shell.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"

namespace veltra::updater {

inline constexpr int kInherit = -1;     // the stream stays the updater's own
inline constexpr int kNullDevice = -2;  // the stream is /dev/null

struct SpawnOptions {
  std::vector<std::string> argv;             // argv[0] is the program's full path
  std::optional<std::vector<std::string>> env;  // none: the updater's environment
  std::optional<std::filesystem::path> cwd;  // none: the updater's working folder
  int in = kInherit;                         // or a descriptor to give the child
  int out = kInherit;
  int err = kInherit;
  bool new_session = false;                  // detach from the updater's terminal
};

// Starts the child without waiting; the error names the program and the cause.
Result<pid_t> spawnProcess(const SpawnOptions& options);

// Waits for the child; the error is "exit status N" or the signal that ended it.
Result<void> waitProcess(pid_t pid);

// The environment with PATH replaced by the given value.
std::vector<std::string> environmentWithPath(const std::string& path);

}  // namespace veltra::updater
