#pragma once
// Splitting a big load's work across the machine's cores.

#include <cstddef>
#include <functional>

namespace veltra::store {

// Threads worth starting for a load: the hardware threads, at most 8.
unsigned LoadThreads();

// Runs task(i) for every i in [0, count) on up to `threads` threads, this
// one among them, each taking the next i still to do. Returns once all
// are done; the first exception a task throws is rethrown here then (the
// tasks not yet started are skipped).
void ParallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task);

}  // namespace veltra::store
