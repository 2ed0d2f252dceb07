/*
 * Turns typed values into calls on a Writer, picking the form at compile time from the value's
 * type. Write is the way in for each type: maps, records, lists, optionals and pointers call it
 * again for what they hold, until a scalar, a text or a DOM value reaches the writer. Nothing here
 * returns an error, so the caller must ask the writer's Ok() afterwards, as EncodeWith does. The
 * type traits also steer Read and the streaming decoder, so a change to one shifts both
 * directions.
 */
#pragma once
// Writing values through the Writer: records in declared field order, maps
// and DOM objects in ascending byte order of their keys.

#include <algorithm>
#include <array>
#include <concepts>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/json/fields.h"
#include "common/json/writer.h"

namespace veltra::json {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

// Matches the owning smart pointers only. Reading fills either kind from a make_unique result,
// which a shared_ptr also accepts.
template <class T>
struct IsPointer : std::false_type {};
template <class T>
struct IsPointer<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsPointer<std::unique_ptr<T>> : std::true_type {};

// A JSON member name is a text, so only string and integer keys qualify. A set has no mapped_type
// and does not match.
template <class T>
concept MapLike = requires {
  typename T::key_type;
  typename T::mapped_type;
} && (std::same_as<typename T::key_type, std::string> || std::integral<typename T::key_type>);

void WriteDom(Writer& w, const Value& v);

template <class K>
std::string KeyText(const K& key) {
  if constexpr (std::same_as<K, std::string>) {
    return key;
  } else {
    return std::to_string(key);
  }
}

template <class T>
void Write(Writer& w, const T& v);

// Decides what kOmitEmpty leaves out. The test is on the value alone, not on the field's default:
// a field that defaults to 5 but holds 0 is omitted, and reading it back gives 5.
template <class T>
bool IsEmpty(const T& v) {
  if constexpr (std::same_as<T, bool>) {
    return !v;
  } else if constexpr (std::is_arithmetic_v<T>) {
    return v == T{};
  } else if constexpr (std::same_as<T, std::string> || IsVector<T>::value || MapLike<T>) {
    return v.empty();
  } else if constexpr (IsOptional<T>::value || IsPointer<T>::value) {
    // Only absence counts as empty: an optional holding 0 is still written, as 0.
    return !v;
  } else if constexpr (std::same_as<T, Value>) {
    return v.is_null();
  } else {
    return false;  // records are never empty
  }
}

template <MapLike M>
void WriteMap(Writer& w, const M& m) {
  w.BeginObject();
  // Only a std::map with the default ordering already iterates in byte order of its keys. One with
  // a comparator of its own is a different type and is sorted below.
  if constexpr (std::same_as<M, std::map<std::string, typename M::mapped_type>>) {
    for (const auto& [k, v] : m) {
      w.Key(k);
      Write(w, v);
    }
  } else if constexpr (std::same_as<typename M::key_type, std::string>) {
    // Sorted by reference, keys not copied; small maps (the usual buffers)
    // without any allocation.
    using Entry = const typename M::value_type*;
    constexpr std::size_t kInline = 16;
    std::array<Entry, kInline> inlineEntries;
    std::vector<Entry> heapEntries;
    Entry* first = inlineEntries.data();
    // With 16 entries the inline array is just full; a 17th moves all of them to the heap vector.
    // Only the first m.size() slots are ever set or read, so the rest may stay uninitialised.
    if (m.size() > kInline) {
      heapEntries.resize(m.size());
      first = heapEntries.data();
    }
    Entry* last = first;
    for (const auto& entry : m) *last++ = &entry;
    std::sort(first, last, [](Entry a, Entry b) { return a->first < b->first; });
    for (Entry* e = first; e != last; ++e) {
      w.Key((*e)->first);
      Write(w, (*e)->second);
    }
  } else {
    // Integer keys are sorted by their text, not their number: 2 and 10 come out as "10", "2". The
    // texts are made once, before sorting, and the values stay in the map, which must not change
    // meanwhile.
    std::vector<std::pair<std::string, const typename M::mapped_type*>> entries;
    entries.reserve(m.size());
    for (const auto& [k, v] : m) entries.emplace_back(KeyText(k), &v);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [k, v] : entries) {
      w.Key(k);
      Write(w, *v);
    }
  }
  w.EndObject();
}

// The record's members, into the object the writer has open: a reply can
// write members of its own before them.
template <Record T>
void WriteMembers(Writer& w, const T& r) {
  // The fold over the comma operator runs left to right, which is what keeps the declared order.
  // Each field gets its own lambda, called at once, so that its return skips that one member and
  // not the rest.
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              const auto& value = r.*(f.member);
              if ((f.flags & kOmitEmpty) && IsEmpty(value)) return;
              w.Key(f.name);
              Write(w, value);
            }(),
            ...);
      },
      T::JsonFields());
}

template <Record T>
void WriteRecord(Writer& w, const T& r) {
  w.BeginObject();
  WriteMembers(w, r);
  w.EndObject();
}

template <class T>
void Write(Writer& w, const T& v) {
  // The order of these branches matters: bool is itself an integral type and would otherwise be
  // written as a number.
  if constexpr (std::same_as<T, bool>) {
    w.Bool(v);
  } else if constexpr (std::integral<T> && std::is_signed_v<T>) {
    w.Int(v);
  } else if constexpr (std::integral<T>) {
    w.Uint(v);
  } else if constexpr (std::same_as<T, float>) {
    // Kept apart from double because widening shows digits the float never had: 0.1f becomes
    // 0.10000000149011612.
    w.Float(v);
  } else if constexpr (std::floating_point<T>) {
    w.Double(static_cast<double>(v));
  } else if constexpr (std::convertible_to<const T&, std::string_view>) {
    w.String(std::string_view(v));
  } else if constexpr (std::same_as<T, RawText>) {
    w.Raw(v.text);
  } else if constexpr (std::same_as<T, Value>) {
    WriteDom(w, v);
  } else if constexpr (IsOptional<T>::value || IsPointer<T>::value) {
    if (v) {
      Write(w, *v);
    } else {
      // Read takes null as "leave the field as it is", so an absent value comes back as the
      // field's default.
      w.Null();
    }
  } else if constexpr (IsVector<T>::value) {
    w.BeginArray();
    for (const auto& e : v) Write(w, e);
    w.EndArray();
  } else if constexpr (MapLike<T>) {
    WriteMap(w, v);
  } else if constexpr (Record<T>) {
    WriteRecord(w, v);
  } else {
    static_assert(sizeof(T) == 0, "type has no JSON form");
  }
}

}  // namespace veltra::json
