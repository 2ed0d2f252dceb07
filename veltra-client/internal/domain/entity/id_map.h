#pragma once
// Id -> shared object stored under its own ID: a workflow's buildings and
// conveyors. It reads like a std::unordered_map (find, at, contains, a walk
// of (id, pointer) pairs), but keeps no copy of the key and no node per
// entry: the key is the object's ID, and the table holds just the pointer.
//
// Only the workflow changes these maps. An object's ID must not change
// while it is stored, and any change to the map ends every walk under way.

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "internal/domain/entity/pointer_set.h"

namespace veltra::entity {

template <class T>
class IdMap {
  struct ById {
    std::string_view operator()(const T& v) const noexcept { return v.ID; }
    std::size_t Hash(std::string_view id) const noexcept { return std::hash<std::string_view>{}(id); }
  };
  using Set = PointerSet<std::shared_ptr<T>, ById>;

 public:
  // What a walk yields; `first` is the object's own ID.
  struct Entry {
    const std::string& first;
    const std::shared_ptr<T>& second;
  };

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using reference = const Entry&;
    using pointer = const Entry*;

    iterator() = default;
    iterator(const iterator& other) : set_(other.set_), pos_(other.pos_) {}
    iterator& operator=(const iterator& other) {
      set_ = other.set_;
      pos_ = other.pos_;
      entry_.reset();
      return *this;
    }

    // The entry lives in the iterator (the table holds no pairs): a
    // reference to it lasts as long as the iterator, unmoved.
    const Entry& operator*() const {
      const std::shared_ptr<T>& value = set_->At(pos_);
      entry_.emplace(Entry{value->ID, value});
      return *entry_;
    }
    const Entry* operator->() const { return &**this; }
    iterator& operator++() {
      pos_ = set_->Occupied(pos_ + 1);
      entry_.reset();
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const iterator& a, const iterator& b) noexcept { return a.pos_ == b.pos_; }

   private:
    friend class IdMap;
    iterator(const Set* set, std::size_t pos) : set_(set), pos_(pos) {}

    const Set* set_ = nullptr;
    std::size_t pos_ = 0;
    mutable std::optional<Entry> entry_;
  };
  using const_iterator = iterator;

  iterator begin() const { return {&set_, set_.Occupied(0)}; }
  iterator end() const { return {&set_, set_.capacity()}; }
  std::size_t size() const noexcept { return set_.size(); }
  bool empty() const noexcept { return set_.empty(); }
  void reserve(std::size_t n) { set_.Reserve(n); }
  void clear() noexcept { set_.Clear(); }

  iterator find(std::string_view id) const {
    const std::size_t pos = set_.Find(id);
    return pos == Set::npos ? end() : iterator{&set_, pos};
  }
  bool contains(std::string_view id) const { return set_.Find(id) != Set::npos; }
  std::size_t count(std::string_view id) const { return contains(id) ? 1 : 0; }
  const std::shared_ptr<T>& at(std::string_view id) const {
    const std::size_t pos = set_.Find(id);
    if (pos == Set::npos) throw std::out_of_range("IdMap::at");
    return set_.At(pos);
  }

  // Stores v (not null) under v->ID unless that id is taken; answers where
  // the id's entry is and whether v was stored.
  std::pair<iterator, bool> emplace(std::shared_ptr<T> v) {
    auto [pos, added] = set_.Insert(std::move(v));
    return {iterator{&set_, pos}, added};
  }
  // Stores v (not null) under v->ID, replacing what held that id; answers
  // where it is and whether the id was new.
  std::pair<iterator, bool> insert_or_assign(std::shared_ptr<T> v) {
    auto [pos, added] = set_.InsertOrAssign(std::move(v));
    return {iterator{&set_, pos}, added};
  }
  // Readies a find, contains or insert of that id a little later (a walk
  // over many ids prefetches a few ahead).
  void prefetch(std::string_view id) const noexcept { set_.Prefetch(id); }
  // The same for the object a find of that id would compare, some time
  // after prefetch(id).
  void prefetch_object(std::string_view id) const noexcept { set_.PrefetchPointee(id); }
  void erase(iterator it) { set_.EraseAt(it.pos_); }
  std::size_t erase(std::string_view id) {
    const std::size_t pos = set_.Find(id);
    if (pos == Set::npos) return 0;
    set_.EraseAt(pos);
    return 1;
  }

 private:
  Set set_;
};

}  // namespace veltra::entity
