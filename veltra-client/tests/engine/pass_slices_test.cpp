// A pass in slices under readers that come while it holds the lock. Meant
// for the ThreadSanitizer build as much as for the ordinary one.

#include "internal/engine/pass_slices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

#include "internal/domain/entity/workflow_mutex.h"

namespace veltra::engine {
namespace {

// A reader that comes during a slice gets in at the pass's next item, not
// at the end of the slice: the pass here is one item short of a slice, so
// a reader let in only at a slice's end would wait for the whole pass. Both
// ways a request reads: the handler thread's read, which waits, and the
// network thread's quick read, which a pass in slices does not turn away.
TEST(PassSlicesTest, AReaderThatWaitsGetsInAtTheNextItem) {
  using Take = bool (*)(entity::WorkflowMutex&);
  const struct {
    const char* name;
    Take take;
  } cases[] = {
      {"read", [](entity::WorkflowMutex& mu) {
         mu.lock_shared();
         return true;
       }},
      {"quick read", [](entity::WorkflowMutex& mu) { return mu.TryLockSharedBriefly(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    entity::WorkflowMutex mu;
    std::atomic<bool> held = false, readerDone = false, passOver = false;
    std::size_t items = 0;
    std::jthread pass([&] {
      std::unique_lock lock(mu);
      PassSlices slices(mu);
      held = true;
      // Each item long enough for the reader to come and queue during the
      // pass; the pass stops early once the reader has been in.
      for (; items + 1 < kPassSliceItems && !readerDone; ++items) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        slices.Done();
      }
      passOver = true;
    });
    while (!held) std::this_thread::yield();
    ASSERT_TRUE(c.take(mu));
    EXPECT_FALSE(passOver.load());
    mu.unlock_shared();
    readerDone = true;
    pass.join();
    EXPECT_LT(items + 1, kPassSliceItems);
  }
}

}  // namespace
}  // namespace veltra::engine
