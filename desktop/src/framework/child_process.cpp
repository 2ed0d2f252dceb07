#include "desktop/src/framework/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "common/platform/descriptor.h"
#include "common/platform/executable_path.h"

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

using platform::CloseFd;
using platform::ErrnoText;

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
void WatchChild(int pidfd, int outFd, int errFd, std::shared_ptr<ChildEvents::Queue> queue) {
  Stream streams[2] = {{outFd, ChildEvent::Kind::Stdout, "stdout", {}},
                       {errFd, ChildEvent::Kind::Stderr, "stderr", {}}};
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
  const auto status = platform::Child::ReapChild(pidfd);
  // Everything the process wrote before it ended is in the pipes now; what a
  // process it left behind may still write is not waited for.
  for (auto& s : streams)
    if (s.fd >= 0 && ReadAvailable(s, *queue)) {
      if (!s.partial.empty()) queue->Push({s.kind, std::exchange(s.partial, {})});
      CloseFd(s.fd);
    }
  if (!status) {
    queue->Push({ChildEvent::Kind::Error, status.error().text});
  } else {
    end.code = status->code;
    end.signal = status->signal;
  }
  ::close(pidfd);
  queue->Push(std::move(end));
}

platform::SpawnOptions Options(const Command& command) {
  platform::SpawnOptions options;
  options.argv.push_back(command.program.native());
  options.argv.insert(options.argv.end(), command.args.begin(), command.args.end());
  options.env = command.env;
  return options;
}

}  // namespace

Result<void> ChildProcess::Signal(int signal) const { return child_.Signal(signal); }

Result<void> ChildProcess::Kill() const { return Signal(SIGKILL); }

bool ChildProcess::WaitForExit(std::chrono::milliseconds timeout) const { return child_.WaitForExit(timeout); }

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
  auto options = Options(command);
  options.in = options.out = options.err = platform::kPipe;
  auto child = platform::SpawnChild(options);
  if (!child) return Wrap("spawn " + command.program.string(), child.error());
  // The watcher reaps through a pidfd of its own, so the handle can be
  // released (closing its pidfd) while the process still runs.
  const int watchFd = ::fcntl(child->Pidfd(), F_DUPFD_CLOEXEC, 0);
  if (watchFd < 0) {
    const int e = errno;
    (void)child->Signal(SIGKILL);
    (void)child->Wait();
    return Fail("open pidfd: " + ErrnoText(e));
  }
  const int outFd = child->TakeStdout();
  const int errFd = child->TakeStderr();
  ::fcntl(outFd, F_SETFL, O_NONBLOCK);
  ::fcntl(errFd, F_SETFL, O_NONBLOCK);
  auto queue = std::make_shared<ChildEvents::Queue>();
  try {
    std::thread(WatchChild, watchFd, outFd, errFd, queue).detach();
  } catch (const std::system_error& e) {
    (void)child->Signal(SIGKILL);
    (void)platform::Child::ReapChild(watchFd);
    ::close(watchFd);
    ::close(outFd);
    ::close(errFd);
    return Fail(std::string("start output thread: ") + e.what());
  }
  return Spawned{ChildEvents(std::move(queue)), ChildProcess(std::move(*child))};
}

Result<void> SpawnDetached(const Command& command) {
  auto child = platform::SpawnChild(Options(command));
  if (!child) return std::unexpected(child.error());
  // Reaped in the background so no zombie is left while this process lives.
  try {
    std::thread([c = std::move(*child)] { (void)c.Wait(); }).detach();
  } catch (const std::system_error&) {
  }
  return {};
}

}  // namespace veltra::framework
