#include "desktop/src/framework/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "common/platform/executable_path.h"

extern char** environ;

namespace veltra::framework {

struct ChildEvents::Queue {
  std::mutex mu;
  std::condition_variable ready;
  std::deque<ChildEvent> events;
  bool ended = false;  // the termination event has been queued

  void Push(ChildEvent event) {
    {
      std::lock_guard lock(mu);
      if (event.kind == ChildEvent::Kind::Terminated) ended = true;
      events.push_back(std::move(event));
    }
    ready.notify_one();
  }
};

std::optional<ChildEvent> ChildEvents::Next() {
  std::unique_lock lock(queue_->mu);
  queue_->ready.wait(lock, [&] { return !queue_->events.empty() || queue_->ended; });
  if (queue_->events.empty()) return std::nullopt;
  ChildEvent event = std::move(queue_->events.front());
  queue_->events.pop_front();
  return event;
}

namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// One output pipe of the child and the part of a line read so far.
struct Stream {
  int fd;
  ChildEvent::Kind kind;
  std::string_view name;
  std::string partial;
};

// Reads what is available; queues each complete line. Returns false when the
// pipe is done (end of file or a read error) and has been closed.
bool ReadAvailable(Stream& s, ChildEvents::Queue& queue) {
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(s.fd, buf, sizeof buf);
    if (n > 0) {
      s.partial.append(buf, static_cast<std::size_t>(n));
      std::size_t start = 0;
      for (std::size_t nl; (nl = s.partial.find('\n', start)) != std::string::npos; start = nl + 1)
        queue.Push({s.kind, s.partial.substr(start, nl - start)});
      s.partial.erase(0, start);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n < 0) queue.Push({ChildEvent::Kind::Error, "read " + std::string(s.name) + ": " + ErrnoText(errno)});
    if (!s.partial.empty()) queue.Push({s.kind, std::exchange(s.partial, {})});
    CloseFd(s.fd);
    return false;
  }
}

// The child's own thread: delivers its output until it ends, then reaps it.
void WatchChild(int pidfd, int out_fd, int err_fd, std::shared_ptr<ChildEvents::Queue> queue) {
  Stream streams[2] = {{out_fd, ChildEvent::Kind::Stdout, "stdout", {}},
                       {err_fd, ChildEvent::Kind::Stderr, "stderr", {}}};
  for (;;) {
    pollfd fds[3] = {{streams[0].fd, POLLIN, 0}, {streams[1].fd, POLLIN, 0}, {pidfd, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      queue->Push({ChildEvent::Kind::Error, "poll child: " + ErrnoText(errno)});
      break;  // wait for the end below without reading further
    }
    for (int i = 0; i < 2; ++i)
      if (streams[i].fd >= 0 && fds[i].revents != 0) ReadAvailable(streams[i], *queue);
    if (fds[2].revents != 0) break;
  }
  ChildEvent end{ChildEvent::Kind::Terminated, {}};
  siginfo_t info{};
  int rc;
  while ((rc = ::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED)) < 0 && errno == EINTR) {
  }
  const int wait_error = errno;
  // Everything the process wrote before it ended is in the pipes now; what a
  // process it left behind may still write is not waited for.
  for (auto& s : streams)
    if (s.fd >= 0 && ReadAvailable(s, *queue)) {
      if (!s.partial.empty()) queue->Push({s.kind, std::exchange(s.partial, {})});
      CloseFd(s.fd);
    }
  if (rc < 0) {
    queue->Push({ChildEvent::Kind::Error, "wait for child: " + ErrnoText(wait_error)});
  } else if (info.si_code == CLD_EXITED) {
    end.code = info.si_status;
  } else {
    end.signal = info.si_status;
  }
  ::close(pidfd);
  queue->Push(std::move(end));
}

// Default signal handling and an empty mask in the child, whatever this
// process ignores or blocks (SIGPIPE, the GUI toolkit's signals).
struct SpawnAttributes {
  posix_spawnattr_t attr;
  SpawnAttributes() {
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
};

struct Argv {
  std::vector<std::string> storage;
  std::vector<char*> ptrs;
  explicit Argv(const Command& command) {
    storage.push_back(command.program.native());
    storage.insert(storage.end(), command.args.begin(), command.args.end());
    for (auto& s : storage) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
  }
};

// The child's pid, or the system's error number.
std::expected<pid_t, int> SpawnWith(const Command& command, const posix_spawn_file_actions_t* actions) {
  SpawnAttributes attributes;
  Argv argv(command);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, command.program.c_str(), actions, &attributes.attr, argv.ptrs.data(), environ);
  if (rc != 0) return std::unexpected(rc);
  return pid;
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      stdin_fd_(std::exchange(other.stdin_fd_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    CloseFd(pidfd_);
    CloseFd(stdin_fd_);
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    stdin_fd_ = std::exchange(other.stdin_fd_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  CloseFd(pidfd_);
  CloseFd(stdin_fd_);
}

Result<void> ChildProcess::Signal(int signal) const {
  if (::syscall(SYS_pidfd_send_signal, pidfd_, signal, nullptr, 0) == 0 || errno == ESRCH) return {};
  return Fail("signal child: " + ErrnoText(errno));
}

Result<void> ChildProcess::Kill() const { return Signal(SIGKILL); }

bool ChildProcess::WaitForExit(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd{pidfd_, POLLIN, 0};
    const int rc = ::poll(&fd, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
    if (rc > 0) return true;
    if (rc == 0 || errno != EINTR) return false;
  }
}

bool ChildProcess::Stop(std::chrono::milliseconds grace) const {
  if (Signal(SIGTERM) && WaitForExit(grace)) return true;
  (void)Kill();
  return false;
}

Result<Command> SidecarCommand(std::string_view name) {
  auto exe = platform::ExecutablePath();
  if (!exe) return Wrap("find executable", exe.error());
  if (!exe->has_parent_path()) return Fail("find executable: cannot get parent dir");
  return Command{exe->parent_path() / (std::string(name) + std::string(platform::kExeSuffix)), {}};
}

Result<Spawned> Spawn(const Command& command) {
  // [0] read end, [1] write end; all close-on-exec so no other child started
  // meanwhile inherits them. The child gets its ends through dup2.
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  auto close_all = [&] {
    for (int* p : {in, out, err}) {
      CloseFd(p[0]);
      CloseFd(p[1]);
    }
  };
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    const int e = errno;
    close_all();
    return Fail("create pipes: " + ErrnoText(e));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  auto pid = SpawnWith(command, &actions);
  posix_spawn_file_actions_destroy(&actions);
  CloseFd(in[0]);
  CloseFd(out[1]);
  CloseFd(err[1]);
  if (!pid) {
    close_all();
    return Fail("spawn " + command.program.string() + ": " + ErrnoText(pid.error()));
  }
  // Until reaped the child keeps its pid, so opening the pidfd by pid is safe.
  int pidfd = PidfdOpen(*pid);
  int watch_fd = pidfd >= 0 ? ::fcntl(pidfd, F_DUPFD_CLOEXEC, 0) : -1;
  if (pidfd < 0 || watch_fd < 0) {
    const int e = errno;
    ::kill(*pid, SIGKILL);
    ::waitpid(*pid, nullptr, 0);
    CloseFd(pidfd);
    close_all();
    return Fail("open pidfd: " + ErrnoText(e));
  }
  ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  ::fcntl(err[0], F_SETFL, O_NONBLOCK);
  auto queue = std::make_shared<ChildEvents::Queue>();
  try {
    std::thread(WatchChild, watch_fd, out[0], err[0], queue).detach();
  } catch (const std::system_error& e) {
    ChildProcess doomed(*pid, pidfd, in[1]);
    (void)doomed.Kill();
    ::waitid(P_PIDFD, static_cast<id_t>(watch_fd), nullptr, WEXITED);
    ::close(watch_fd);
    CloseFd(out[0]);
    CloseFd(err[0]);
    return Fail(std::string("start output thread: ") + e.what());
  }
  return Spawned{ChildEvents(std::move(queue)), ChildProcess(*pid, pidfd, in[1])};
}

Result<void> SpawnDetached(const Command& command) {
  auto pid = SpawnWith(command, nullptr);
  if (!pid) return Fail(ErrnoText(pid.error()));
  // Reaped in the background so no zombie is left while this process lives.
  try {
    std::thread([p = *pid] { ::waitpid(p, nullptr, 0); }).detach();
  } catch (const std::system_error&) {
  }
  return {};
}

}  // namespace veltra::framework
