#pragma once
// Bulk work over a workflow's objects split across threads: a save's copy
// of a large world, the tick's lay-out of one. Each chunk is a range of
// positions that only its own thread writes.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace veltra::entity {

// Below this many items the work stays on the caller's thread.
inline constexpr std::size_t kChunkItems = 32768;
inline constexpr std::size_t kChunkThreads = 6;

// Calls f(begin, end) over [0, n) in chunks, on up to `maxThreads` threads
// when n is large; returns when every chunk is done and rethrows the first
// failure.
template <class F>
void InChunks(std::size_t n, const F& f, std::size_t maxThreads = kChunkThreads) {
  const std::size_t threads = std::min(maxThreads, (n + kChunkItems - 1) / kChunkItems);
  if (threads <= 1) return f(std::size_t{0}, n);
  const std::size_t step = (n + threads - 1) / threads;
  std::vector<std::exception_ptr> failed(threads);
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) {
      helpers.emplace_back([&, t] {
        try {
          f(t * step, std::min(n, (t + 1) * step));
        } catch (...) {
          failed[t] = std::current_exception();
        }
      });
    }
    try {
      f(std::size_t{0}, step);
    } catch (...) {
      failed[0] = std::current_exception();
    }
  }
  for (const auto& e : failed) {
    if (e) std::rethrow_exception(e);
  }
}

}  // namespace veltra::entity
