#pragma once
// Resource id -> signed 64-bit amount: inventories and building buffers.
// Amount arithmetic saturates at the 64-bit limits; a huge stock never wraps
// round to a negative one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace veltra::entity {

// A building holds six of these and most have none to three entries, so a
// flat list searched in order beats a hash table: no hashing, no nodes, one
// allocation at most. The map itself is one pointer: the entry count and the
// room sit in front of the entries, so an empty map (most of a building's)
// costs 8 bytes, not a vector's 24.
// Entries keep the order they were added in; the order carries no meaning
// (JSON writes the keys sorted), and equality ignores it.
class AmountMap {
 public:
  using key_type = std::string;
  using mapped_type = std::int64_t;
  using value_type = std::pair<std::string, std::int64_t>;
  using iterator = value_type*;
  using const_iterator = const value_type*;
  using size_type = std::size_t;

  AmountMap() = default;
  AmountMap(std::initializer_list<value_type> entries) {
    for (const auto& [k, v] : entries) insert_or_assign(k, v);
  }
  // From any range of (key, amount) pairs; a repeated key keeps its last amount.
  template <class It>
  AmountMap(It first, It last) {
    for (; first != last; ++first) insert_or_assign(std::string(first->first), first->second);
  }
  AmountMap(const AmountMap& other) {
    if (other.empty()) return;
    Grow(other.size());
    try {
      for (const auto& e : other) PushBack(e.first, e.second);
    } catch (...) {
      this->~AmountMap();
      throw;
    }
  }
  AmountMap(AmountMap&& other) noexcept : rep_(std::exchange(other.rep_, nullptr)) {}
  // Into the room already there when it is enough, so copying a map over
  // an earlier copy of it (a save's copy under the locks) allocates nothing.
  AmountMap& operator=(const AmountMap& other) {
    if (this == &other) return *this;
    if (other.size() > Capacity()) {
      AmountMap(other).swap(*this);
      return *this;
    }
    const size_type n = other.size();
    const size_type kept = std::min(n, size());
    std::copy(other.begin(), other.begin() + kept, begin());
    if (n < size()) {
      std::destroy(begin() + n, end());
      rep_->size = static_cast<std::uint32_t>(n);
    }
    for (const value_type* e = other.begin() + kept; e != other.end(); ++e) {
      std::construct_at(end(), *e);
      ++rep_->size;
    }
    return *this;
  }
  AmountMap& operator=(AmountMap&& other) noexcept {
    AmountMap(std::move(other)).swap(*this);
    return *this;
  }
  ~AmountMap() {
    clear();
    Free(rep_);
  }
  void swap(AmountMap& other) noexcept { std::swap(rep_, other.rep_); }

  iterator begin() noexcept { return Entries(rep_); }
  iterator end() noexcept { return begin() + size(); }
  const_iterator begin() const noexcept { return Entries(rep_); }
  const_iterator end() const noexcept { return begin() + size(); }
  size_type size() const noexcept { return rep_ ? rep_->size : 0; }
  bool empty() const noexcept { return size() == 0; }
  // Keeps the room, as a vector does.
  void clear() noexcept {
    std::destroy(begin(), end());
    if (rep_) rep_->size = 0;
  }
  void reserve(size_type n) {
    if (n > Capacity()) Grow(n);
  }

  iterator find(std::string_view key) noexcept {
    return std::find_if(begin(), end(), [key](const value_type& e) { return e.first == key; });
  }
  const_iterator find(std::string_view key) const noexcept {
    return std::find_if(begin(), end(), [key](const value_type& e) { return e.first == key; });
  }
  bool contains(std::string_view key) const noexcept { return find(key) != end(); }
  size_type count(std::string_view key) const noexcept { return contains(key) ? 1 : 0; }

  const std::int64_t& at(std::string_view key) const {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("AmountMap::at");
    return it->second;
  }
  std::int64_t& operator[](std::string_view key) {
    if (auto it = find(key); it != end()) return it->second;
    return PushBack(std::string(key), 0).second;
  }

  // Adds the entry unless the key is present; answers where it is and whether it was added.
  std::pair<iterator, bool> emplace(std::string key, std::int64_t amount) {
    if (auto it = find(key); it != end()) return {it, false};
    return {&PushBack(std::move(key), amount), true};
  }
  std::pair<iterator, bool> insert_or_assign(std::string key, std::int64_t amount) {
    auto placed = emplace(std::move(key), amount);
    placed.first->second = amount;
    return placed;
  }

  // Later entries move up one place; answers the entry now at the same place.
  iterator erase(const_iterator it) {
    iterator pos = begin() + (it - begin());
    std::move(pos + 1, end(), pos);
    std::destroy_at(end() - 1);
    --rep_->size;
    return pos;
  }
  size_type erase(std::string_view key) {
    auto it = find(key);
    if (it == end()) return 0;
    erase(it);
    return 1;
  }
  template <class Pred>
  friend size_type erase_if(AmountMap& m, Pred pred) {
    iterator kept = std::remove_if(m.begin(), m.end(), pred);
    const size_type gone = static_cast<size_type>(m.end() - kept);
    std::destroy(kept, m.end());
    if (m.rep_) m.rep_->size -= static_cast<std::uint32_t>(gone);
    return gone;
  }

  friend bool operator==(const AmountMap& a, const AmountMap& b) noexcept {
    if (a.size() != b.size()) return false;
    return std::all_of(a.begin(), a.end(), [&b](const value_type& e) {
      auto it = b.find(e.first);
      return it != b.end() && it->second == e.second;
    });
  }

 private:
  // Heads the one allocation; the entries follow it.
  struct Rep {
    std::uint32_t size;
    std::uint32_t capacity;
  };
  static_assert(sizeof(Rep) % alignof(value_type) == 0);

  static value_type* Entries(Rep* rep) noexcept {
    return rep ? reinterpret_cast<value_type*>(reinterpret_cast<std::byte*>(rep) + sizeof(Rep)) : nullptr;
  }
  static void Free(Rep* rep) noexcept {
    if (rep) ::operator delete(rep);
  }
  size_type Capacity() const noexcept { return rep_ ? rep_->capacity : 0; }

  // Room for n entries (n at least the count), the entries moved across.
  void Grow(size_type n) {
    if (n > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("AmountMap");
    Rep* grown = static_cast<Rep*>(::operator new(sizeof(Rep) + n * sizeof(value_type)));
    grown->size = static_cast<std::uint32_t>(size());
    grown->capacity = static_cast<std::uint32_t>(n);
    std::uninitialized_move(begin(), end(), Entries(grown));
    std::destroy(begin(), end());
    Free(std::exchange(rep_, grown));
  }
  value_type& PushBack(std::string key, std::int64_t amount) {
    if (size() == Capacity()) Grow(size() == 0 ? 1 : 2 * size());
    value_type* slot = std::construct_at(end(), std::move(key), amount);
    ++rep_->size;
    return *slot;
  }

  Rep* rep_ = nullptr;
};

constexpr std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

constexpr std::int64_t SaturatingSub(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t diff = 0;
  if (!__builtin_sub_overflow(a, b, &diff)) return diff;
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// The entry's amount, 0 when absent. Never allocates.
inline std::int64_t AmountOf(const AmountMap& m, std::string_view id) noexcept {
  auto it = m.find(id);
  return it == m.end() ? 0 : it->second;
}

// Adds delta (negative subtracts, no floor) to the entry, creating it.
// Allocates only when the entry is new.
inline void AddAmount(AmountMap& m, std::string_view id, std::int64_t delta) {
  std::int64_t& amount = m[id];
  amount = SaturatingAdd(amount, delta);
}

}  // namespace veltra::entity
