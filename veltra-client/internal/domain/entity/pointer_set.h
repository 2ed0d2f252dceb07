#pragma once
// An open-addressing hash set of pointers (raw or shared) keyed by a view of
// what they point at. An entry costs one pointer and one tag byte in a flat
// table, where std::unordered_map pays a node, a copy of the key and a
// bucket: a large world holds a million buildings and more conveyors.
//
// Linear probing with backward-shift deletion (no tombstones). Any insert or
// erase may move entries: positions are valid only until the next change.
// The key of a stored pointee must not change while it is stored.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace veltra::entity {

// KeyOf has `Key operator()(const T&) const`, a cheap view comparable with
// ==, and `std::size_t Hash(Key) const`, well mixed in its high bits (they
// pick the home position).
template <class P, class KeyOf>
class PointerSet {
 public:
  using Key = decltype(std::declval<const KeyOf&>()(*std::declval<const P&>()));
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  PointerSet() = default;
  PointerSet(const PointerSet& other) : PointerSet() { *this = other; }
  PointerSet& operator=(const PointerSet& other) {
    if (this == &other) return *this;
    Allocate(other.capacity_);
    for (std::size_t i = 0; i < capacity_; ++i) {
      slots_[i] = other.slots_[i];
      tags_[i] = other.tags_[i];
    }
    size_ = other.size_;
    return *this;
  }
  PointerSet(PointerSet&& other) noexcept { Swap(other); }
  PointerSet& operator=(PointerSet&& other) noexcept {
    PointerSet gone;
    Swap(other);
    gone.Swap(other);
    return *this;
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::size_t capacity() const noexcept { return capacity_; }

  // Position of the entry with that key, or npos.
  std::size_t Find(Key key) const {
    if (size_ == 0) return npos;
    const std::size_t h = keyOf_.Hash(key);
    const std::uint8_t tag = Tag(h);
    for (std::size_t i = Home(h);; i = Next(i)) {
      if (tags_[i] == 0) return npos;
      if (tags_[i] == tag && keyOf_(*slots_[i]) == key) return i;
    }
  }

  // Stores p (not null) unless an entry with its key is there; answers the
  // entry's position and whether p was stored.
  std::pair<std::size_t, bool> Insert(P p) { return Store(std::move(p), false); }

  // Stores p (not null) in place of the entry with its key, or anew;
  // answers p's position and whether its key was new.
  std::pair<std::size_t, bool> InsertOrAssign(P p) { return Store(std::move(p), true); }

  // Starts loading the table's part where a lookup or insert of `key`
  // begins, for a caller walking many keys: a big table's probes miss the
  // cache, and a few in flight at once cost little more than one.
  void Prefetch(Key key) const noexcept {
    if (capacity_ == 0) return;
    const std::size_t home = Home(keyOf_.Hash(key));
    __builtin_prefetch(&tags_[home]);
    __builtin_prefetch(&slots_[home]);
  }

  // Then, once that part has had time to arrive, starts loading what the
  // entry at the start of the probe points at, which a lookup that finds
  // its key reads to compare it.
  void PrefetchPointee(Key key) const noexcept {
    if (capacity_ == 0) return;
    const std::size_t home = Home(keyOf_.Hash(key));
    if (tags_[home] != 0) __builtin_prefetch(std::to_address(slots_[home]));
  }

  const P& At(std::size_t pos) const { return slots_[pos]; }
  // Puts p, whose key equals the entry's, in place of the entry at pos.
  void Replace(std::size_t pos, P p) { slots_[pos] = std::move(p); }

  // Removes the entry at pos and answers it. Later entries of its probe run
  // shift back into the gap, so every lookup still ends at the first gap.
  P EraseAt(std::size_t pos) {
    P out = std::move(slots_[pos]);
    std::size_t hole = pos;
    for (std::size_t j = Next(pos); tags_[j] != 0; j = Next(j)) {
      const std::size_t home = Home(keyOf_.Hash(keyOf_(*slots_[j])));
      // An entry whose home lies cyclically in (hole, j] must stay after it.
      const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
      if (stays) continue;
      slots_[hole] = std::move(slots_[j]);
      tags_[hole] = tags_[j];
      hole = j;
    }
    slots_[hole] = P{};
    tags_[hole] = 0;
    --size_;
    return out;
  }

  // The first occupied position at or after pos, or capacity().
  std::size_t Occupied(std::size_t pos) const noexcept {
    while (pos < capacity_ && tags_[pos] == 0) ++pos;
    return pos;
  }

  void Reserve(std::size_t n) {
    if (n * 5 > capacity_ * 4) Rehash(CapacityFor(n));
  }
  void Clear() noexcept {
    PointerSet gone;
    Swap(gone);
  }

 private:
  static std::uint8_t Tag(std::size_t h) noexcept { return static_cast<std::uint8_t>(0x80 | (h & 0x7f)); }
  // At most four fifths full: probe runs stay short, and a table sized for n
  // entries wastes a fifth of its slots.
  static std::size_t CapacityFor(std::size_t n) noexcept { return std::max<std::size_t>(8, n + n / 4 + 1); }
  // Any table size works: the high bits of h scaled to the size.
  std::size_t Home(std::size_t h) const noexcept {
    __extension__ typedef unsigned __int128 Wide;
    return static_cast<std::size_t>((static_cast<Wide>(h) * capacity_) >> 64);
  }
  std::size_t Next(std::size_t i) const noexcept { return i + 1 == capacity_ ? 0 : i + 1; }

  // Insert, or InsertOrAssign when `replace`.
  std::pair<std::size_t, bool> Store(P p, bool replace) {
    if ((size_ + 1) * 5 > capacity_ * 4) Rehash(std::max(CapacityFor(size_ + 1), capacity_ + capacity_ / 2));
    const Key key = keyOf_(*p);
    const std::size_t h = keyOf_.Hash(key);
    const std::uint8_t tag = Tag(h);
    for (std::size_t i = Home(h);; i = Next(i)) {
      if (tags_[i] == 0) {
        tags_[i] = tag;
        slots_[i] = std::move(p);
        ++size_;
        return {i, true};
      }
      if (tags_[i] == tag && keyOf_(*slots_[i]) == key) {
        if (replace) slots_[i] = std::move(p);
        return {i, false};
      }
    }
  }

  void Allocate(std::size_t capacity) {
    slots_ = std::make_unique<P[]>(capacity);
    tags_ = std::make_unique<std::uint8_t[]>(capacity);
    capacity_ = capacity;
    size_ = 0;
  }

  void Rehash(std::size_t capacity) {
    auto slots = std::move(slots_);
    auto tags = std::move(tags_);
    const std::size_t old = capacity_;
    Allocate(capacity);
    for (std::size_t i = 0; i < old; ++i) {
      if (tags[i] != 0) Insert(std::move(slots[i]));
    }
  }

  void Swap(PointerSet& other) noexcept {
    std::swap(slots_, other.slots_);
    std::swap(tags_, other.tags_);
    std::swap(capacity_, other.capacity_);
    std::swap(size_, other.size_);
  }

  [[no_unique_address]] KeyOf keyOf_{};
  std::unique_ptr<P[]> slots_;
  // 0: empty; else 0x80 and seven bits of the hash, so most probes that
  // miss never touch the pointee.
  std::unique_ptr<std::uint8_t[]> tags_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

}  // namespace veltra::entity
