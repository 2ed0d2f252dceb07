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

// A writer that waits for the readers in the lock goes before a reader that
// comes after it; a plain shared lock would let that reader in first.
TEST(WorkflowMutexTest, ReaderAfterAWaitingWriterWaitsForIt) {
  WorkflowMutex mu;
  std::vector<std::string> order;
  std::mutex orderMu;
  auto note = [&](const char* who) {
    std::lock_guard lock(orderMu);
    order.push_back(who);
  };
  mu.lock_shared();  // the reader already in
  std::jthread writer([&] {
    std::unique_lock lock(mu);
    note("writer");
  });
  while (!mu.WriterWaiting()) std::this_thread::yield();
  std::jthread reader([&] {
    mu.LockSharedAfterWriter();
    note("reader");
    mu.unlock_shared();
  });
  // The late reader cannot get in while the first one holds the lock and
  // the writer waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    std::lock_guard lock(orderMu);
    EXPECT_TRUE(order.empty());
  }
  mu.unlock_shared();
  writer.join();
  reader.join();
  EXPECT_EQ(order, (std::vector<std::string>{"writer", "reader"}));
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

}  // namespace
}  // namespace veltra::entity
