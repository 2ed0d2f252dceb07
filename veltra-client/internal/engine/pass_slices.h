#pragma once
// A world pass in slices: the pass holds its workflow's lock for writing
// from start to end, and every so many items lets the readers waiting by
// then in (WorkflowMutex::LetReadersIn). Changes stay out for the whole
// pass, so what the pass derived from the maps stays valid; a reader waits
// for one slice at most.

#include <cstddef>

#include "internal/domain/entity/workflow_mutex.h"

namespace veltra::engine {

// Items of one slice: well under a millisecond of a tick's work.
inline constexpr std::size_t kPassSliceItems = 4096;

class PassSlices {
 public:
  // The caller holds mu for writing, and lets go of it only after this
  // ends.
  explicit PassSlices(entity::WorkflowMutex& mu) : mu_(mu) { mu_.BeginSlices(); }
  ~PassSlices() { mu_.EndSlices(); }
  PassSlices(const PassSlices&) = delete;
  PassSlices& operator=(const PassSlices&) = delete;

  // After each item of the pass.
  void Done() {
    if (--left_ != 0) return;
    left_ = kPassSliceItems;
    mu_.LetReadersIn();
  }

 private:
  entity::WorkflowMutex& mu_;
  std::size_t left_ = kPassSliceItems;
};

}  // namespace veltra::engine
