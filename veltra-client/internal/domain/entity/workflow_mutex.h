#pragma once
// The lock of one workflow. Code that changes the workflow takes it as it
// would a std::shared_mutex, for writing (std::unique_lock, std::scoped_lock);
// code that reads takes it for reading (std::shared_lock).
//
// The tick's pass over a large world keeps out every change for the whole
// pass (HoldForPass) but lets readers in between its items when one waits
// (ReadersWaiting, LetReadersIn), and between its slices in any case, so a
// request that only reads waits for an item, a slice at most, not for the
// pass. A reader may thus see a world part way through a pass; one that
// needs the state between two passes (a save's copy) takes the steady read
// lock, which waits for the pass like a change does. A pass may begin as a
// steady reader and then take the lock for writing (SteadyToWrite).
//
// A reader that must not wait long (a request answered on a network
// thread) takes TryLockSharedBriefly: it gets in at once, or within an
// item of a pass, or is told no.
//
// A reader that comes back again and again (a save's copy made slice by
// slice) takes LockSharedAfterWriter, so that it keeps neither a pass nor a
// waiting writer out for longer than one of its slices: it reads only
// while no pass, change or steady reader holds the lock.

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace veltra::entity {

class WorkflowMutex {
 public:
  // For writing: waits for a pass and for every reader.
  void lock() {
    changes_.lock();
    data_.lock();
  }
  bool try_lock() {
    if (!changes_.try_lock()) return false;
    if (data_.try_lock()) return true;
    changes_.unlock();
    return false;
  }
  void unlock() {
    data_.unlock();
    changes_.unlock();
  }

  // For reading: waits for a writer or for an item of a pass (a slice at
  // most), not for a whole pass.
  void lock_shared() {
    if (data_.try_lock_shared()) return;
    WaitShared();
  }
  bool try_lock_shared() { return data_.try_lock_shared(); }
  void unlock_shared() { data_.unlock_shared(); }

  // For reading, like lock_shared, but only if that waits no longer than a
  // slice: when the lock is free for readers, or held by a pass, which
  // lets them in at its next item. False, without waiting, when a change
  // or the step into a pass holds it (unlock_shared releases it otherwise).
  bool TryLockSharedBriefly() {
    if (data_.try_lock_shared()) return true;
    if (!sliced_.load(std::memory_order_acquire)) return false;
    // The pass may end meanwhile; a change that comes in before this
    // reader is one change long.
    WaitShared();
    return true;
  }

  // For reading, like lock_shared, but only between two passes, and behind
  // a writer or steady reader that holds the lock or waits for it now: this
  // waits until that one is done. A pass lets the readers
  // waiting in at each slice and then waits for them all, so a reader that
  // comes back again and again with a slice of work of its own (a save's
  // copy) would stretch the pass by its slice at every one of the pass's;
  // between passes it holds up a pass that begins or a change by one slice
  // at most.
  void LockSharedAfterWriter() {
    std::lock_guard between(changes_);
    data_.lock_shared();
  }

  // Whether a writer or steady reader holds the lock, or has begun to take
  // it and waits for the readers in it: a reader taken with
  // LockSharedAfterWriter now waits for that one.
  bool WriterAhead() {
    if (!changes_.try_lock()) return true;
    changes_.unlock();
    return false;
  }

  // For reading between two passes: waits for a whole pass, as a writer does.
  void LockSteady() {
    changes_.lock();
    data_.lock_shared();
  }
  void UnlockSteady() {
    data_.unlock_shared();
    changes_.unlock();
  }
  // From the steady read lock to the lock for writing, with no change in
  // between: the tick lays a large world out (reading only, so requests
  // read meanwhile) and then runs its pass on what it laid out. Waits for
  // the readers in the lock. The caller holds the steady read lock, and
  // then holds the lock for writing (unlock releases it).
  void SteadyToWrite() {
    data_.unlock_shared();
    data_.lock();
  }

  // Lets the readers waiting now in, then holds the lock for writing again;
  // changes stay out meanwhile. The caller holds it for writing.
  void LetReadersIn() {
    data_.unlock();
    data_.lock();
  }

  // Whether a reader waits for the lock now, so that a pass lets it in at
  // its next item. Only the holder for writing asks, which makes a relaxed
  // load enough: a count it sees late costs the reader an item or two.
  bool ReadersWaiting() const { return waiting_.load(std::memory_order_relaxed) != 0; }

  // Marks the caller's hold for writing as a pass that lets readers in
  // every slice (BeginSlices), until EndSlices, which comes before the
  // unlock. Only the holder calls them.
  void BeginSlices() { sliced_.store(true, std::memory_order_release); }
  void EndSlices() { sliced_.store(false, std::memory_order_release); }

 private:
  // Counted while it waits, so that a pass that holds the lock lets it in
  // at once. A pass that sees the count before the reader has queued on
  // data_ lets nobody in and does so again at its next item, until the
  // reader is in.
  void WaitShared() {
    waiting_.fetch_add(1, std::memory_order_relaxed);
    data_.lock_shared();
    waiting_.fetch_sub(1, std::memory_order_relaxed);
  }

  // Held by a writer and by a steady reader throughout, and so by a pass
  // (which is a writer) from its start to its end.
  std::mutex changes_;
  std::shared_mutex data_;
  // While a pass in slices holds data_ for writing.
  std::atomic<bool> sliced_ = false;
  // Readers in lock_shared or TryLockSharedBriefly that wait for data_.
  std::atomic<int> waiting_ = 0;
};

// The steady read lock of a workflow, for a scope.
class SteadyReadLock {
 public:
  explicit SteadyReadLock(WorkflowMutex& mu) : mu_(mu) { mu_.LockSteady(); }
  ~SteadyReadLock() { mu_.UnlockSteady(); }
  SteadyReadLock(const SteadyReadLock&) = delete;
  SteadyReadLock& operator=(const SteadyReadLock&) = delete;

 private:
  WorkflowMutex& mu_;
};

}  // namespace veltra::entity
