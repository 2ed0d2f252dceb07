#pragma once
// Resource id -> signed 64-bit amount: inventories and building buffers.
// Amount arithmetic saturates at the 64-bit limits; a huge stock never wraps
// round to a negative one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltra::entity {

// A building holds seven of these and most have none to three entries, so a
// flat list searched in order beats a hash table: no hashing, no nodes, one
// allocation at most, and an empty map costs the three words of a vector.
// Entries keep the order they were added in; the order carries no meaning
// (JSON writes the keys sorted), and equality ignores it.
class AmountMap {
 public:
  using key_type = std::string;
  using mapped_type = std::int64_t;
  using value_type = std::pair<std::string, std::int64_t>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;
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

  iterator begin() noexcept { return entries_.begin(); }
  iterator end() noexcept { return entries_.end(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }
  size_type size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  void clear() noexcept { entries_.clear(); }
  void reserve(size_type n) { entries_.reserve(n); }

  iterator find(std::string_view key) noexcept {
    return std::find_if(entries_.begin(), entries_.end(), [key](const value_type& e) { return e.first == key; });
  }
  const_iterator find(std::string_view key) const noexcept {
    return std::find_if(entries_.begin(), entries_.end(), [key](const value_type& e) { return e.first == key; });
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
    return entries_.emplace_back(std::string(key), 0).second;
  }

  // Adds the entry unless the key is present; answers where it is and whether it was added.
  std::pair<iterator, bool> emplace(std::string key, std::int64_t amount) {
    if (auto it = find(key); it != end()) return {it, false};
    entries_.emplace_back(std::move(key), amount);
    return {std::prev(entries_.end()), true};
  }
  std::pair<iterator, bool> insert_or_assign(std::string key, std::int64_t amount) {
    auto placed = emplace(std::move(key), amount);
    placed.first->second = amount;
    return placed;
  }

  iterator erase(const_iterator it) { return entries_.erase(it); }
  size_type erase(std::string_view key) {
    auto it = find(key);
    if (it == end()) return 0;
    entries_.erase(it);
    return 1;
  }
  template <class Pred>
  friend size_type erase_if(AmountMap& m, Pred pred) {
    return std::erase_if(m.entries_, pred);
  }

  friend bool operator==(const AmountMap& a, const AmountMap& b) noexcept {
    if (a.size() != b.size()) return false;
    return std::all_of(a.begin(), a.end(), [&b](const value_type& e) {
      auto it = b.find(e.first);
      return it != b.end() && it->second == e.second;
    });
  }

 private:
  std::vector<value_type> entries_;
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
