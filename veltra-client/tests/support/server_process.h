#pragma once
// Runs the real game server binary for the whole-server tests.
//
//   auto server = ServerProcess::Start({.args = {"--data-dir", dir}});
//   ASSERT_TRUE(server) << server.error().text;
//   auto port = (*server)->WaitForPort();          // the "PORT:" line
//   ... talk to 127.0.0.1:*port ...
//   (*server)->Signal(SIGTERM);
//   EXPECT_EQ((*server)->WaitForExit(), 0);
//
// Each process gets a fresh temporary HOME (with XDG_CONFIG_HOME and
// XDG_DATA_HOME inside it), removed when the object goes; a process still
// running then is killed.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/error.h"

namespace veltra::test_support {

using namespace std::chrono_literals;

struct ServerOptions {
  std::vector<std::string> args;
  // Defaults to the freshly built veltra-client.
  std::filesystem::path binary;
  // Working folder of the child; the temporary HOME when empty.
  std::filesystem::path cwd;
  // Extra or overriding environment variables (after HOME and XDG_*).
  std::map<std::string, std::string> env;
};

class ServerProcess {
 public:
  static Result<std::unique_ptr<ServerProcess>> Start(ServerOptions options = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // The port of the first "PORT:" line on standard output, or nullopt when
  // none came within the timeout (or the process ended first).
  std::optional<std::uint16_t> WaitForPort(std::chrono::milliseconds timeout = 15s);

  // Waits until a line of standard output (or error) contains `text`.
  bool WaitForStdout(std::string_view text, std::chrono::milliseconds timeout = 5s);
  bool WaitForStderr(std::string_view text, std::chrono::milliseconds timeout = 5s);

  // Every line so far, without line breaks.
  std::vector<std::string> StdoutLines() const;
  std::vector<std::string> StderrLines() const;

  void Signal(int signal) const;
  // The exit status, 128 + signal number when killed by a signal, or
  // nullopt when still running after the timeout. Also waits until both
  // streams are read to their end.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout = 10s);

  const std::filesystem::path& Home() const { return home_; }
  pid_t Pid() const { return pid_; }

 private:
  struct Stream {
    std::vector<std::string> lines;
    std::string partial;
    bool closed = false;
  };
  ServerProcess() = default;
  void ReadLoop(int fd, Stream& stream);
  bool WaitFor(const Stream& stream, std::chrono::milliseconds timeout,
               const std::function<bool(const std::string&)>& match);

  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path home_;

  mutable std::mutex mu_;
  std::condition_variable changed_;
  Stream out_;
  Stream err_;
  std::jthread outReader_;
  std::jthread errReader_;
};

// A fresh temporary folder, removed with the object; for tests that lay out
// files of their own (a copied binary beside a resources folder).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace veltra::test_support
