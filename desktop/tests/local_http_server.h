/*
 * Accepts connections on one thread and hands each to a thread of its own, which reads the request
 * header, records it, looks up the path and sends the canned answer or part of it. One mutex
 * guards the stop flag, the thread list and the recorded requests; the routes are fixed at
 * construction and are read without it. A stalled connection sleeps on the condition variable
 * until the destructor sets the flag.
 */
#pragma once
// A small HTTP/1.1 server on the loopback for the fetch tests: one thread per
// connection, one canned response per path, optionally stalling.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace veltra::testing {

struct CannedResponse {
  int status = 200;
  std::string headers;  // extra header lines, each ending in "\r\n"
  std::string body;
  // Stall (send nothing more) after the header, or after this many body
  // bytes; -1 sends everything, -2 stalls before the status line.
  long stallAfter = -1;
};

class LocalHttpServer {
 public:
  explicit LocalHttpServer(std::map<std::string, CannedResponse> routes) : routes_(std::move(routes)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, which lets the kernel pick a free one; getsockname then reports which
    // it was.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("cannot listen on the loopback");
    port_ = ntohs(addr.sin_port);
    // Started last, when the listener and port are set and the other members are already
    // constructed.
    acceptor_ = std::thread([this] { Accept(); });
  }

  // The order matters. The flag and notification release stalled connections, and the shutdown
  // wakes the blocked accept. The acceptor is joined before the connection threads, so the list
  // can no longer grow while it is walked.
  ~LocalHttpServer() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    stop_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    for (auto& t : connections_) t.join();
    ::close(listener_);
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void Accept() {
    for (;;) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      // Held while checking the flag and adding the thread, so a connection that arrives during
      // shutdown is closed instead of served.
      std::lock_guard lock(mu_);
      if (stopping_) {
        ::close(fd);
        return;
      }
      connections_.emplace_back([this, fd] { Serve(fd); });
    }
  }

  void Serve(int fd) {
    std::string request;
    char buf[4096];
    // Reads up to the blank line that ends the header; a request body is not waited for.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard lock(mu_);
      requests_.push_back(request);
    }
    // Takes the text between the first two blanks: "GET /gzip HTTP/1.1" gives "/gzip". Without a
    // blank, npos + 1 wraps to 0 and the whole text is used as the path.
    const auto pathStart = request.find(' ') + 1;
    const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
    const auto route = routes_.find(path);
    CannedResponse r = route != routes_.end() ? route->second : CannedResponse{404, "", "no route"};
    std::string out;
    // Content-Length states the full body size even when less is sent, so the client keeps waiting
    // for the rest.
    if (r.stallAfter != -2) {
      out = "HTTP/1.1 " + std::to_string(r.status) + " Canned\r\nContent-Length: " + std::to_string(r.body.size()) +
            "\r\nConnection: close\r\n" + r.headers + "\r\n";
      out += r.stallAfter >= 0 ? r.body.substr(0, static_cast<std::size_t>(r.stallAfter)) : r.body;
    }
    for (std::size_t sent = 0; sent < out.size();) {
      // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that
      // hung up early into an error return rather than a SIGPIPE that would end the test program.
      const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    if (r.stallAfter != -1) {
      std::unique_lock lock(mu_);
      // The predicate also covers a stop that was signalled before this wait began.
      stop_.wait(lock, [&] { return stopping_; });
    }
    ::close(fd);
  }

 public:
  // The raw requests received so far.
  std::vector<std::string> Requests() {
    // Returns a copy, as connection threads may still append to the list.
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  std::map<std::string, CannedResponse> routes_;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::mutex mu_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::vector<std::thread> connections_;
  std::vector<std::string> requests_;
};

}  // namespace veltra::testing
