#include "internal/store/inflate_ahead.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "internal/savegame/gzip.h"

namespace veltra::store {
namespace {

// Pieces are gathered to this size before they are handed over, and at
// most kDepth wait at a time, so the inflater stays a little ahead.
constexpr std::size_t kBatch = std::size_t{256} << 10;
constexpr std::size_t kDepth = 4;

class Handover {
 public:
  // The inflater's side: false once the parser has stopped.
  bool Put(std::string& text) {
    std::unique_lock lock(mu_);
    room_.wait(lock, [this] { return stopped_ || full_.size() < kDepth; });
    if (stopped_) return false;
    std::string next = spare_.empty() ? std::string() : std::move(spare_.back());
    if (!spare_.empty()) spare_.pop_back();
    next.clear();
    full_.push_back(std::exchange(text, std::move(next)));
    ready_.notify_one();
    return true;
  }
  void End(Result<void> result) {
    std::lock_guard lock(mu_);
    result_ = std::move(result);
    ended_ = true;
    ready_.notify_one();
  }

  // The parser's side: the next text, or false once all are taken.
  bool Take(std::string& text) {
    std::unique_lock lock(mu_);
    if (!text.empty() || text.capacity() > 0) spare_.push_back(std::move(text));
    ready_.wait(lock, [this] { return ended_ || !full_.empty(); });
    if (full_.empty()) return false;
    text = std::move(full_.front());
    full_.pop_front();
    room_.notify_one();
    return true;
  }
  void Stop() {
    std::lock_guard lock(mu_);
    stopped_ = true;
    room_.notify_one();
  }
  Result<void> TakeResult() {
    std::lock_guard lock(mu_);
    return std::move(result_);
  }

 private:
  std::mutex mu_;
  std::condition_variable room_, ready_;
  std::deque<std::string> full_;
  std::vector<std::string> spare_;
  bool stopped_ = false, ended_ = false;
  Result<void> result_;
};

}  // namespace

Result<void> InflateAhead(std::string_view data, std::size_t maxBytes,
                          const std::function<bool(std::string_view)>& sink) {
  Handover handover;
  std::jthread inflater([&] {
    std::string text;
    auto read = savegame::GunzipEach(data, maxBytes, [&](std::string_view piece) {
      text.append(piece);
      return text.size() < kBatch || handover.Put(text);
    });
    // What came before an error is the parser's as well, as in line.
    if (!text.empty()) handover.Put(text);
    handover.End(std::move(read));
  });
  std::string text;
  bool stopped = false;
  while (handover.Take(text)) {
    if (!sink(text)) {
      stopped = true;
      handover.Stop();
      break;
    }
  }
  inflater.join();
  if (stopped) return Fail("read gzip: reader stopped");
  return handover.TakeResult();
}

}  // namespace veltra::store
