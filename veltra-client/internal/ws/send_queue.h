#pragma once
// A connection's outgoing messages: any number of producers, one consumer,
// and adding never waits: what does not fit is dropped.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace veltra::ws {

class SendQueue {
 public:
  explicit SendQueue(std::size_t capacity) : capacity_(capacity) {}

  // False (and the message dropped) when the queue is full.
  bool TryPush(std::string message) {
    std::lock_guard lock(mu_);
    if (items_.size() >= capacity_) return false;
    items_.push_back(std::move(message));
    return true;
  }

  std::optional<std::string> TryPop() {
    std::lock_guard lock(mu_);
    if (items_.empty()) return std::nullopt;
    std::string out = std::move(items_.front());
    items_.pop_front();
    return out;
  }

  std::size_t Size() const {
    std::lock_guard lock(mu_);
    return items_.size();
  }

 private:
  mutable std::mutex mu_;
  std::deque<std::string> items_;
  const std::size_t capacity_;
};

}  // namespace veltra::ws
