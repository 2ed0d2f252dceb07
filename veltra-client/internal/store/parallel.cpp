/*
 * Shares out indexes through one atomic counter, so a thread with short tasks simply takes more of
 * them.
 */
#include "internal/store/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace veltra::store {

// hardware_concurrency may return 0 when the number is unknown; the clamp makes that 1.
unsigned LoadThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

void ParallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task) {
  const std::size_t workers = std::min<std::size_t>(std::max(threads, 1u), count);
  if (workers <= 1) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::mutex failedMu;
  std::exception_ptr failed;
  auto work = [&] {
    try {
      for (std::size_t i; (i = next.fetch_add(1)) < count;) task(i);
    } catch (...) {
      std::lock_guard lock(failedMu);
      if (!failed) failed = std::current_exception();
      // Ends each worker's loop at its next fetch; tasks already running still finish.
      next = count;
    }
  };
  {
    // Leaving this block joins the helpers, so failed is read below without the lock.
    std::vector<std::jthread> helpers;
    helpers.reserve(workers - 1);
    for (std::size_t i = 1; i < workers; ++i) helpers.emplace_back(work);
    work();
  }
  if (failed) std::rethrow_exception(failed);
}

}  // namespace veltra::store
