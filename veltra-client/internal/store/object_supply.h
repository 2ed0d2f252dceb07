#pragma once
// New objects made ahead on helper threads, for a reader that would
// otherwise make each one itself as it meets it. Making a big world's
// objects is mostly the first touch of fresh memory (page faults, dear on
// some machines); the helpers take that off the reader and share it out.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace veltra::store {

template <class T>
class ObjectSupply {
 public:
  using Make = std::function<std::shared_ptr<T>()>;

  // `threads` helpers keep up to `ahead` objects made by `make` waiting.
  ObjectSupply(Make make, unsigned threads, std::size_t ahead)
      : make_(std::move(make)), maxBatches_(std::max<std::size_t>(1, ahead / kBatch)) {
    for (unsigned i = 0; i < threads; ++i) helpers_.emplace_back([this](std::stop_token stop) { Produce(stop); });
  }
  // Stops the helpers; objects not taken are freed.
  ~ObjectSupply() {
    for (auto& h : helpers_) h.request_stop();
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    room_.notify_all();
    helpers_.clear();
  }
  ObjectSupply(const ObjectSupply&) = delete;
  ObjectSupply& operator=(const ObjectSupply&) = delete;

  // A made object, or one made here when none is waiting.
  std::shared_ptr<T> Take() {
    if (next_ == current_.size()) {
      current_.clear();
      next_ = 0;
      {
        std::lock_guard lock(mu_);
        if (!ready_.empty()) {
          current_ = std::move(ready_.front());
          ready_.pop_front();
        }
      }
      room_.notify_one();
      if (current_.empty()) return make_();
    }
    return std::move(current_[next_++]);
  }

 private:
  static constexpr std::size_t kBatch = 512;

  void Produce(std::stop_token stop) {
    while (!stop.stop_requested()) {
      std::vector<std::shared_ptr<T>> batch;
      batch.reserve(kBatch);
      for (std::size_t i = 0; i < kBatch; ++i) batch.push_back(make_());
      std::unique_lock lock(mu_);
      room_.wait(lock, [this] { return stopping_ || ready_.size() < maxBatches_; });
      if (stopping_) return;
      ready_.push_back(std::move(batch));
    }
  }

  const Make make_;
  const std::size_t maxBatches_;
  std::mutex mu_;
  std::condition_variable room_;
  bool stopping_ = false;
  std::deque<std::vector<std::shared_ptr<T>>> ready_;
  // The reader's own, taken without the lock.
  std::vector<std::shared_ptr<T>> current_;
  std::size_t next_ = 0;
  std::vector<std::jthread> helpers_;
};

}  // namespace veltra::store
