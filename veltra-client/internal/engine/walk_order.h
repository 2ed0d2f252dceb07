#pragma once
// Walks that start at a random position, so that no building or conveyor is
// always served before another of its kind.

#include <cstddef>
#include <functional>
#include <vector>

namespace veltra::engine {

// Answers a start position in [0, n) for a walk over n items (n >= 1).
using RandomSource = std::function<std::size_t(std::size_t n)>;

// A source seeded from the system's random device.
RandomSource NewRandomSource();

// Calls f on every item, from items[start] to the end, then from the front
// up to start.
template <class T, class F>
void WalkFrom(const std::vector<T>& items, std::size_t start, F&& f) {
  const std::size_t n = items.size();
  if (start >= n) start = 0;
  for (std::size_t i = start; i < n; ++i) f(items[i]);
  for (std::size_t i = 0; i < start; ++i) f(items[i]);
}

template <class T, class F>
void WalkRandomly(const std::vector<T>& items, const RandomSource& random, F&& f) {
  if (items.empty()) return;
  const std::size_t start = items.size() > 1 ? random(items.size()) : 0;
  WalkFrom(items, start, f);
}

}  // namespace veltra::engine
