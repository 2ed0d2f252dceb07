#pragma once
// The bench's own threads ask Linux (6.6 and later) for short turns on a
// core: the scheduler then lets such a thread in soon after it wakes,
// rather than at the end of a running thread's turn (about 3 ms on an
// eight-core machine). A request's round trip wakes the bench four times
// (its send, its read, and the hand-overs between the asking thread and the
// connection's own), beside the drain of every state push of a large world
// in the same process; without this the tail of a round trip was as much
// the bench waiting for a core as the server answering. The setting does
// not raise a thread's share of the processor and needs no privilege; it
// is inherited by the threads and processes started after it, and an
// older kernel ignores it.

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace veltra::bench {

// For the calling thread and the threads it starts while this lives; the
// thread's own turn comes back when it ends. The bench takes it after the
// server has started, so the server keeps the system's turns.
class QuickWakeups {
 public:
  QuickWakeups() {
    if (::syscall(SYS_sched_getattr, 0, &attr_, sizeof attr_, 0) != 0) return;
    attr_.size = sizeof attr_;
    attr_.flags = 0;
    before_ = attr_.runtime;
    attr_.runtime = 200'000;  // ns
    // Keeps the policy and nice value read above; a failure leaves the
    // thread as it was.
    set_ = ::syscall(SYS_sched_setattr, 0, &attr_, 0) == 0;
  }
  ~QuickWakeups() {
    if (!set_) return;
    attr_.runtime = before_;
    ::syscall(SYS_sched_setattr, 0, &attr_, 0);
  }
  QuickWakeups(const QuickWakeups&) = delete;
  QuickWakeups& operator=(const QuickWakeups&) = delete;

 private:
  // The kernel's struct sched_attr in its first published layout, which
  // glibc does not declare; for an ordinary thread its runtime is the
  // length of the thread's turn.
  struct {
    std::uint32_t size, policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime, deadline, period;
  } attr_{};
  std::uint64_t before_ = 0;
  bool set_ = false;
};

}  // namespace veltra::bench
