#pragma once
// A world pass in slices: the pass holds its workflow's lock for writing
// from start to end, and lets the readers waiting in
// (WorkflowMutex::LetReadersIn) after the item during which the first of
// them came, or every so many items. Changes stay out for the whole pass,
// so what the pass derived from the maps stays valid; a reader waits for
// one item, and for one slice at most. (Let in only at the end of a slice,
// a quick read of a large world spent most of its time waiting there.)

#include <cstddef>

#include "internal/domain/entity/workflow_mutex.h"

namespace veltra::engine {

// Items of one slice: well under a millisecond of a tick's work, the
// longest a reader waits while the tick runs.
inline constexpr std::size_t kPassSliceItems = 4096;

// A pass's items counted in slices of a given length, over what the pass
// holds for writing (a lock, or the pair of a run of gates): anything with
// ReadersWaiting and LetReadersIn.
class SliceCount {
 public:
  explicit SliceCount(std::size_t items) : items_(items), left_(items) {}

  // After each item: a reader that waits gets in here, at the latest when
  // the slice's items are done.
  template <class Held>
  void Done(Held& held) {
    if (--left_ != 0 && !held.ReadersWaiting()) return;
    left_ = items_;
    held.LetReadersIn();
  }

 private:
  std::size_t items_;
  std::size_t left_;
};

class PassSlices {
 public:
  // The caller holds mu for writing, and lets go of it only after this
  // ends.
  explicit PassSlices(entity::WorkflowMutex& mu) : mu_(mu) { mu_.BeginSlices(); }
  ~PassSlices() { mu_.EndSlices(); }
  PassSlices(const PassSlices&) = delete;
  PassSlices& operator=(const PassSlices&) = delete;

  // After each item of the pass.
  void Done() { count_.Done(mu_); }

 private:
  entity::WorkflowMutex& mu_;
  SliceCount count_{kPassSliceItems};
};

}  // namespace veltra::engine
