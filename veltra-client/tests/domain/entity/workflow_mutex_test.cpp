// A workflow's lock under readers that come back again and again, as a
// save's copy does while the tick's passes and the player's changes go on.
// Meant for the ThreadSanitizer build as much as for the ordinary one.

#include "internal/domain/entity/workflow_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/domain/entity/workflow.h"

namespace veltra::entity {
namespace {

// Who got the lock, in turn, noted from any thread.
class Order {
 public:
  void Note(const char* who) {
    std::lock_guard lock(mu_);
    seen_.push_back(who);
  }
  std::vector<std::string> Seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> seen_;
};

// A writer that waits for the readers in the lock goes before a reader that
// comes after it; a plain shared lock would let that reader in first.
TEST(WorkflowMutexTest, ReaderAfterAWaitingWriterWaitsForIt) {
  WorkflowMutex mu;
  Order order;
  mu.lock_shared();  // the reader already in
  std::jthread writer([&] {
    std::unique_lock lock(mu);
    order.Note("writer");
  });
  while (!mu.WriterAhead()) std::this_thread::yield();
  std::jthread reader([&] {
    mu.LockSharedAfterWriter();
    order.Note("reader");
    mu.unlock_shared();
  });
  // The late reader cannot get in while the first one holds the lock and
  // the writer waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(order.Seen().empty());
  mu.unlock_shared();
  writer.join();
  reader.join();
  EXPECT_EQ(order.Seen(), (std::vector<std::string>{"writer", "reader"}));
}

// Copies of a workflow too large for one thread, made while passes set
// every building's status in slices (letting readers in between) and
// buildings come and go: each copy is of the workflow between two passes,
// so all its buildings carry one pass's status.
TEST(WorkflowMutexTest, CopiesDuringSlicedPassesAreOfOneMoment) {
  Workflow wf;
  constexpr int kBuildings = 40'000;
  for (int i = 0; i < kBuildings; ++i) wf.AddBuilding(NewBuilding("b" + std::to_string(i), "producer", 0, 0));
  std::atomic<bool> done = false;
  std::jthread passes([&] {
    for (int pass = 0; !done; ++pass) {
      {
        std::unique_lock lock(wf.Mu);
        int item = 0;
        for (const auto& [id, b] : wf.Buildings) {
          b->Status = "pass " + std::to_string(pass);
          if (++item % 4096 == 0) wf.Mu.LetReadersIn();
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::jthread changes([&] {
    for (int i = 0; !done; ++i) {
      std::unique_lock lock(wf.Mu);
      if (i % 2 == 0) {
        wf.AddBuilding(NewBuilding("extra", "producer", 0, 0));
      } else {
        wf.RemoveBuilding("extra");
      }
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int copies = 0; copies < 4; ++copies) {
    auto copy = wf.Clone();
    ASSERT_GE(copy->Buildings.size(), static_cast<std::size_t>(kBuildings));
    const std::string status = copy->FindBuilding("b0")->Status;
    for (const auto& [id, b] : copy->Buildings) {
      if (id != "extra") {
        ASSERT_EQ(b->Status, status) << id;
      }
    }
  }
  done = true;
}

// The tick lays a world out under the steady read lock and then takes the
// lock for writing for its pass: readers go in meanwhile, a change waits
// for the whole pass (it never comes between the two), and the step to
// writing waits for the readers in the lock.
TEST(WorkflowMutexTest, SteadyThenWritingKeepsChangesOutThroughout) {
  WorkflowMutex mu;
  Order order;
  std::atomic<bool> steady = false, readerIn = false, writing = false;
  std::jthread pass([&] {
    mu.LockSteady();
    steady = true;
    while (!readerIn) std::this_thread::yield();
    mu.SteadyToWrite();
    writing = true;
    order.Note("pass");
    mu.unlock();
  });
  while (!steady) std::this_thread::yield();
  std::jthread change([&] {
    std::unique_lock lock(mu);
    order.Note("change");
  });
  // A reader gets in under the steady lock, and stays while the holder
  // asks to write.
  mu.lock_shared();
  readerIn = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(writing.load());
  EXPECT_TRUE(order.Seen().empty());
  mu.unlock_shared();
  pass.join();
  change.join();
  EXPECT_EQ(order.Seen(), (std::vector<std::string>{"pass", "change"}));
}

// A reader that must not wait long gets in at once when the lock is free
// or read, within a slice when a pass in slices holds it (before the pass
// ends), and is told no at once when a change or a pass not yet in slices
// holds it.
TEST(WorkflowMutexTest, BriefReaderWaitsForASliceAtMostAndNeverForAChange) {
  using Step = void (*)(WorkflowMutex&);
  const Step none = [](WorkflowMutex&) {};
  const Step read = [](WorkflowMutex& mu) { mu.lock_shared(); };
  const Step unread = [](WorkflowMutex& mu) { mu.unlock_shared(); };
  const Step write = [](WorkflowMutex& mu) { mu.lock(); };
  const Step unwrite = [](WorkflowMutex& mu) { mu.unlock(); };
  const struct {
    const char* name;
    Step take, release;
    bool inSlices, gets;
  } cases[] = {
      {"free", none, none, false, true},
      {"a reader", read, unread, false, true},
      {"a steady reader", [](WorkflowMutex& mu) { mu.LockSteady(); }, [](WorkflowMutex& mu) { mu.UnlockSteady(); },
       false, true},
      {"a change, or the step into a pass", write, unwrite, false, false},
      {"a pass in slices", write, unwrite, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkflowMutex mu;
    std::atomic<bool> held = false, readerDone = false, passEnded = false;
    std::jthread holder([&] {
      c.take(mu);
      if (c.inSlices) mu.BeginSlices();
      held = true;
      while (!readerDone) {
        if (c.inSlices) mu.LetReadersIn();
        std::this_thread::yield();
      }
      if (c.inSlices) {
        mu.EndSlices();
        passEnded = true;
      }
      c.release(mu);
    });
    while (!held) std::this_thread::yield();
    const bool got = mu.TryLockSharedBriefly();
    EXPECT_EQ(got, c.gets);
    EXPECT_FALSE(passEnded.load());
    if (got) mu.unlock_shared();
    readerDone = true;
  }
}

}  // namespace
}  // namespace veltra::entity
