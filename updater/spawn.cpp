/*
 * Starts programs through posix_spawn and reports how they ended. spawnProcess translates its
 * options into file actions for the streams and the folder, and attributes for signals and
 * session; the pid it returns goes to waitProcess, which reaps the child. environmentWithPath
 * builds a list that fits the env option.
 */
#include "updater/spawn.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace veltra::updater {
namespace {

void addStream(posix_spawn_file_actions_t* actions, int target, int spec, int open_flags) {
  if (spec == kNullDevice) {
    posix_spawn_file_actions_addopen(actions, target, "/dev/null", open_flags, 0);
  } else if (spec >= 0) {
    posix_spawn_file_actions_adddup2(actions, spec, target);
  }
}

// The result points into texts, which must stay alive and unchanged while it is used. The closing
// null marks the end for posix_spawn.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (const auto& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

Result<pid_t> spawnProcess(const SpawnOptions& options) {
  if (options.argv.empty()) return Fail("start: no program");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the order added, so with out = 5 and err = 1 the child's standard error
  // follows its already redirected standard output to descriptor 5.
  addStream(&actions, STDIN_FILENO, options.in, O_RDONLY);
  addStream(&actions, STDOUT_FILENO, options.out, O_WRONLY);
  addStream(&actions, STDERR_FILENO, options.err, O_WRONLY);
  if (options.cwd) posix_spawn_file_actions_addchdir_np(&actions, options.cwd->c_str());

  // The updater ignores SIGPIPE; its children start with the usual signals.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t mask;
  // The empty mask unblocks signals that the calling thread may have blocked, which the child
  // would otherwise inherit.
  sigemptyset(&mask);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &mask);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (options.new_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attr, flags);

  std::vector<char*> argv = pointers(options.argv);
  std::vector<char*> envp;
  if (options.env) envp = pointers(*options.env);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(),
                               options.env ? envp.data() : environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so errno is not consulted here.
  if (rc != 0) return Fail(fmt::format("start {}: {}", options.argv[0], std::strerror(rc)));
  return pid;
}

Result<void> waitProcess(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Fail(std::string("wait: ") + std::strerror(errno));
  }
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return Fail(fmt::format("exit status {}", WEXITSTATUS(status)));
  }
  if (WIFSIGNALED(status)) {
    return Fail(fmt::format("signal: {}", ::strsignal(WTERMSIG(status))));
  }
  return Fail("ended abnormally");
}

std::vector<std::string> environmentWithPath(const std::string& path) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    // The equals sign is part of the comparison, so a variable such as PATHEXT is kept.
    if (std::strncmp(*e, "PATH=", 5) != 0) env.emplace_back(*e);
  }
  env.push_back("PATH=" + path);
  return env;
}

}  // namespace veltra::updater
