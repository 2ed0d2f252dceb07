/*
 * Launches a child process in a throwaway HOME, captures its two output streams as lines, and lets
 * a test wait for such lines or for the exit. Start prepares the environment, forks, and gives the
 * read end of each pipe to a reader thread. The readers append under one mutex and signal one
 * condition variable, on which the waiting methods sleep. The exit status is found by polling and
 * then kept, because a child can be reaped only once. The destructor needs its order: kill, join
 * the readers, remove the folder.
 */
#include "tests/support/server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/platform/known_folders.h"

extern char** environ;

namespace veltra::test_support {
namespace fs = std::filesystem;

namespace {

// mkdtemp replaces the six X's in place, so the pattern must be a writable string, and that
// changed string is the path returned. An empty path means failure; callers test for it before
// they use or remove the folder.
fs::path MakeTempDir() {
  std::string pattern = (platform::TempDir() / "veltra-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// A plain exit with 3 gives 3; death by SIGKILL, signal 9, gives 128 + 9 = 137.
int DecodeStatus(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

TempDir::TempDir() : path_(MakeTempDir()) {}

TempDir::~TempDir() {
  std::error_code ec;
  // The overload with an error code reports a failed removal through ec instead of throwing from
  // the destructor.
  if (!path_.empty()) fs::remove_all(path_, ec);
}

Result<std::unique_ptr<ServerProcess>> ServerProcess::Start(ServerOptions options) {
  // Each early return below destroys p, which removes the temporary folder. pid_ is still -1 then,
  // so the destructor has no process to kill.
  std::unique_ptr<ServerProcess> p(new ServerProcess());
  p->home_ = MakeTempDir();
  if (p->home_.empty()) return Fail(std::string("make temporary HOME: ") + std::strerror(errno));
  fs::create_directories(p->home_ / ".config");

  const fs::path binary = options.binary.empty() ? fs::path(VELTRA_CLIENT_BINARY) : options.binary;
  const fs::path cwd = options.cwd.empty() ? p->home_ : options.cwd;

  // Everything the child needs is built before fork: only exec follows it.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view kv(*e);
    auto eq = kv.find('=');
    // Splits at the first '=' only, so "A=b=c" becomes A with the value "b=c".
    if (eq != std::string_view::npos) env[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
  }
  env["HOME"] = p->home_.string();
  env["XDG_CONFIG_HOME"] = (p->home_ / ".config").string();
  env["XDG_DATA_HOME"] = (p->home_ / ".local/share").string();
  // Applied last, so a test can override even HOME and the XDG folders set above.
  for (const auto& [k, v] : options.env) env[k] = v;
  std::vector<std::string> env_texts;
  for (const auto& [k, v] : env) env_texts.push_back(k + "=" + v);
  // These pointers lead into env_texts, which must be complete first: growing it afterwards could
  // move the strings. argv below depends on arg_texts in the same way.
  std::vector<char*> envp;
  for (auto& t : env_texts) envp.push_back(t.data());
  envp.push_back(nullptr);

  std::vector<std::string> arg_texts{binary.string()};
  arg_texts.insert(arg_texts.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& a : arg_texts) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string cwd_text = cwd.string();

  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps stray pipe ends out of the new program. The copies made by dup2 lack the
  // flag, so the child's stdout and stderr stay open.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return Fail(std::string("pipe: ") + std::strerror(errno));
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return Fail(std::string("pipe: ") + std::strerror(errno));
  }
  const pid_t pid = ::fork();
  if (pid < 0) return Fail(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    // The child can report a failure only through its exit status: 126 for the working folder, 127
    // for the exec. Start has succeeded by then. _exit skips the exit handlers and buffered output
    // inherited from the test process.
    if (::chdir(cwd_text.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  p->pid_ = pid;
  ServerProcess* raw = p.get();
  // The raw pointer stays good because the object never leaves its heap address and the destructor
  // joins both readers.
  p->outReader_ = std::jthread([raw, fd = out_pipe[0]] { raw->ReadLoop(fd, raw->out_); });
  p->errReader_ = std::jthread([raw, fd = err_pipe[0]] { raw->ReadLoop(fd, raw->err_); });
  return p;
}

ServerProcess::~ServerProcess() {
  // Once status_ is set the pid has been reaped and the system may reuse it, so it must not be
  // signalled.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
  }
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
  std::error_code ec;
  if (!home_.empty()) fs::remove_all(home_, ec);
}

void ServerProcess::ReadLoop(int fd, Stream& stream) {
  char buf[4096];
  for (;;) {
    // Reads without the lock, so a silent child does not block the waiting methods.
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    std::lock_guard lock(mu_);
    if (n <= 0) {
      // Output that ends without a line break still counts as a last line.
      if (!stream.partial.empty()) stream.lines.push_back(std::move(stream.partial));
      stream.closed = true;
      changed_.notify_all();
      break;
    }
    stream.partial.append(buf, static_cast<std::size_t>(n));
    std::size_t nl;
    // A chunk can end anywhere: "PO" followed by "RT:80\nx" yields the line "PORT:80" and leaves
    // "x" in partial.
    while ((nl = stream.partial.find('\n')) != std::string::npos) {
      stream.lines.push_back(stream.partial.substr(0, nl));
      stream.partial.erase(0, nl + 1);
    }
    changed_.notify_all();
  }
  ::close(fd);
}

bool ServerProcess::WaitFor(const Stream& stream, std::chrono::milliseconds timeout,
                            const std::function<bool(const std::string&)>& match) {
  std::unique_lock lock(mu_);
  // Keeps its value across wakeups, so each line is matched once. Starting at 0 also finds lines
  // that came before the call. match runs with mu_ held and must not call methods that lock it.
  std::size_t checked = 0;
  return changed_.wait_for(lock, timeout, [&] {
    for (; checked < stream.lines.size(); ++checked) {
      if (match(stream.lines[checked])) return true;
    }
    // A closed stream ends the wait early. The size test below then tells the cases apart: a match
    // leaves checked on the matching line, while no match leaves it equal to the size.
    return stream.closed;
  }) && checked < stream.lines.size();
}

std::optional<std::uint16_t> ServerProcess::WaitForPort(std::chrono::milliseconds timeout) {
  std::string found;
  const bool ok = WaitFor(out_, timeout, [&](const std::string& line) {
    if (!line.starts_with("PORT:")) return false;
    found = line.substr(5);
    return true;
  });
  if (!ok) return std::nullopt;
  char* end = nullptr;
  const long port = std::strtol(found.c_str(), &end, 10);
  // The whole rest of the line must be a number in range: "PORT:8080" gives 8080, while "PORT:",
  // "PORT:80x" and "PORT:70000" give nullopt.
  if (end == found.c_str() || *end != '\0' || port < 0 || port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

bool ServerProcess::WaitForStdout(std::string_view text, std::chrono::milliseconds timeout) {
  return WaitFor(out_, timeout, [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

bool ServerProcess::WaitForStderr(std::string_view text, std::chrono::milliseconds timeout) {
  return WaitFor(err_, timeout, [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

std::vector<std::string> ServerProcess::StdoutLines() const {
  std::lock_guard lock(mu_);
  return out_.lines;
}

std::vector<std::string> ServerProcess::StderrLines() const {
  std::lock_guard lock(mu_);
  return err_.lines;
}

void ServerProcess::Signal(int signal) const {
  if (pid_ > 0 && !status_) ::kill(pid_, signal);
}

std::optional<int> ServerProcess::WaitForExit(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int raw = 0;
    // WNOHANG returns 0 while the child runs. The deadline is tested after this call, so even a
    // zero timeout polls once.
    const pid_t r = ::waitpid(pid_, &raw, WNOHANG);
    if (r == pid_) {
      status_ = DecodeStatus(raw);
      break;
    }
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
  std::unique_lock lock(mu_);
  // The child can be reaped before the readers have drained the pipes. This wait has the full
  // timeout again, and the status is returned even if a stream is still open, as when a descendant
  // holds the pipe.
  changed_.wait_for(lock, timeout, [&] { return out_.closed && err_.closed; });
  return status_;
}

}  // namespace veltra::test_support
