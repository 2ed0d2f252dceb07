#include "cmd/client/app.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace veltra::cmd {

App::App(std::shared_ptr<logger::Logger> log, CommandLine folders)
    : log_(std::move(log)),
      folders_(std::move(folders)),
      work_(boost::asio::make_work_guard(io_)),
      hub_(ws::NewHub(log_)) {}

void App::Start() {
  // Request handlers are registered here, before any task starts.
  hub_task_ = std::jthread([hub = hub_](std::stop_token stop) { hub->Run(stop); });
}

void App::Listen() {
  http_ = std::make_unique<HttpServer>(io_, hub_, log_);
  auto port = http_->Listen("127.0.0.1", 0);
  if (!port) log_->Fatal("Failed to listen:", port.error());
  WritePortLine(*port);
}

void App::Serve() {
  for (int i = 0; i < kNetworkThreads; ++i) {
    network_threads_.emplace_back([this] { io_.run(); });
  }
  http_->Serve();
}

void App::Shutdown() {
  hub_task_.request_stop();
  if (hub_task_.joinable()) hub_task_.join();
  http_->Shutdown(kShutdownGrace);
  work_.reset();
  io_.stop();
  for (auto& t : network_threads_) t.join();
  network_threads_.clear();
}

void WritePortLine(std::uint16_t port) {
  const std::string line = "PORT:" + std::to_string(port) + "\n";
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace veltra::cmd
