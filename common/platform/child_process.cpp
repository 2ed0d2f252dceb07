/*
 * Starts a program with posix_spawn and hands back a Child that owns a pidfd and the parent's pipe
 * ends. SpawnChild opens the pipes, lists the stream changes as file actions, spawns, closes the
 * child's ends and only then opens the pidfd. Signalling, waiting and reaping go through that
 * pidfd. Descriptors are held as -1 when absent, which lets the cleanup code run on every path.
 */
#include "common/platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/platform/descriptor.h"

extern char** environ;

namespace veltra::platform {
namespace {

// [0] read end, [1] write end of each pipe asked for; all close-on-exec so no
// other child started meanwhile inherits them. The child gets its ends
// through dup2.
struct Pipes {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};

  // Covers the early returns of SpawnChild; ends that were closed or handed over are -1 by then
  // and are skipped.
  ~Pipes() {
    for (int* p : {in, out, err}) {
      CloseFd(p[0]);
      CloseFd(p[1]);
    }
  }
  // The child's ends, closed here once it has been started.
  void CloseChildEnds() {
    CloseFd(in[0]);
    CloseFd(out[1]);
    CloseFd(err[1]);
  }
};

bool OpenPipe(int ends[2]) { return ::pipe2(ends, O_CLOEXEC) == 0; }

// kInherit matches no branch, so that stream gets no action.
void AddStream(posix_spawn_file_actions_t* actions, int target, int spec, int pipeEnd, int openFlags) {
  if (spec == kNullDevice) {
    posix_spawn_file_actions_addopen(actions, target, "/dev/null", openFlags, 0);
  } else if (spec == kPipe) {
    posix_spawn_file_actions_adddup2(actions, pipeEnd, target);
  } else if (spec == kSameAsOut) {
    posix_spawn_file_actions_adddup2(actions, STDOUT_FILENO, target);
  } else if (spec >= 0) {
    posix_spawn_file_actions_adddup2(actions, spec, target);
  }
}

// Default signal handling and an empty mask in the child.
struct SpawnAttributes {
  posix_spawnattr_t attr;
  explicit SpawnAttributes(bool newSession) {
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Ignored signals and the blocked mask would otherwise survive the exec.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (newSession) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
};

// The result borrows the characters of `texts`, which must outlive it unchanged, and ends with the
// null pointer that argv and envp need.
std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (const auto& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      stdinFd_(std::exchange(other.stdinFd_, -1)),
      stdoutFd_(std::exchange(other.stdoutFd_, -1)),
      stderrFd_(std::exchange(other.stderrFd_, -1)) {}

// Closes the descriptors held so far before taking over the others; the self check keeps a
// self-assignment from closing its own.
Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    CloseAll();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    stdinFd_ = std::exchange(other.stdinFd_, -1);
    stdoutFd_ = std::exchange(other.stdoutFd_, -1);
    stderrFd_ = std::exchange(other.stderrFd_, -1);
  }
  return *this;
}

Child::~Child() { CloseAll(); }

void Child::CloseAll() {
  CloseFd(pidfd_);
  CloseFd(stdinFd_);
  CloseFd(stdoutFd_);
  CloseFd(stderrFd_);
}

Result<void> Child::Signal(int signal) const {
  // ESRCH means the process has already ended, which counts as success.
  if (::syscall(SYS_pidfd_send_signal, pidfd_, signal, nullptr, 0) == 0 || errno == ESRCH) return {};
  return Fail("signal child: " + ErrnoText(errno));
}

bool Child::WaitForExit(std::chrono::milliseconds timeout) const {
  // A fixed deadline keeps interruptions from extending the wait: 500 ms interrupted after 200
  // goes on with about 300.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd{pidfd_, POLLIN, 0};
    // A negative timeout would make poll wait forever, so a passed deadline becomes 0, a single
    // check.
    const int rc = ::poll(&fd, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
    if (rc > 0) return true;
    if (rc == 0 || errno != EINTR) return false;
  }
}

Result<ExitStatus> Child::ReapChild(int pidfd) {
  siginfo_t info{};
  // WEXITED without WNOWAIT reaps the child, so this can succeed only once per process.
  while (::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED) < 0) {
    if (errno != EINTR) return Fail("wait for child: " + ErrnoText(errno));
  }
  // si_status holds the exit code after a normal exit, otherwise the signal number.
  if (info.si_code == CLD_EXITED) return ExitStatus{info.si_status, std::nullopt};
  return ExitStatus{std::nullopt, info.si_status};
}

Result<Child> SpawnChild(const SpawnOptions& options) {
  if (options.argv.empty()) return Fail("start: no program");
  Pipes pipes;
  if ((options.in == kPipe && !OpenPipe(pipes.in)) || (options.out == kPipe && !OpenPipe(pipes.out)) ||
      (options.err == kPipe && !OpenPipe(pipes.err))) {
    return Fail("create pipes: " + ErrnoText(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Actions run in the order added. Standard output must come before standard error, because
  // kSameAsOut duplicates whatever descriptor 1 is at that moment.
  AddStream(&actions, STDIN_FILENO, options.in, pipes.in[0], O_RDONLY);
  AddStream(&actions, STDOUT_FILENO, options.out, pipes.out[1], O_WRONLY);
  AddStream(&actions, STDERR_FILENO, options.err, pipes.err[1], O_WRONLY);
  // The folder changes before the exec, so a relative argv[0] is looked up from the new folder.
  if (options.cwd) posix_spawn_file_actions_addchdir_np(&actions, options.cwd->c_str());
  SpawnAttributes attributes(options.newSession);
  std::vector<char*> argv = Pointers(options.argv);
  std::vector<char*> envp;
  if (options.env) envp = Pointers(*options.env);
  pid_t pid = -1;
  // posix_spawn returns the error number instead of setting errno, and does not search PATH.
  const int rc =
      ::posix_spawn(&pid, argv[0], &actions, &attributes.attr, argv.data(), options.env ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the write ends, reading the child's output would never reach end of
  // file.
  pipes.CloseChildEnds();
  if (rc != 0) return Fail(ErrnoText(rc));
  // Until reaped the child keeps its pid, so opening the pidfd by pid is safe.
  const int pidfd = PidfdOpen(pid);
  if (pidfd < 0) {
    // Saved first, since kill and waitpid may overwrite errno. The child is ended and reaped
    // because the caller gets no handle to it.
    const int error = errno;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return Fail("open pidfd: " + ErrnoText(error));
  }
  // Exchanging for -1 moves ownership to the Child, so the destructor of `pipes` leaves these ends
  // open.
  return Child(pid, pidfd, std::exchange(pipes.in[1], -1), std::exchange(pipes.out[0], -1),
               std::exchange(pipes.err[0], -1));
}

std::vector<std::string> EnvironmentWith(std::string_view name, std::string_view value) {
  // The "=" is part of the match, so setting PATH does not drop a variable named PATHEXT.
  std::string entry = std::string(name) + "=";
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!std::string_view(*e).starts_with(entry)) env.emplace_back(*e);
  }
  env.push_back(entry.append(value));
  return env;
}

}  // namespace veltra::platform
