#pragma once
// Decoding JSON text straight into typed values, without a DOM in between:
// the parser's events fill the record as they arrive, driven by the same
// field lists and the same rules as decode.h. A large save would otherwise
// be built once as a DOM and then copied out of it.
//
// It gives up on anything the DOM path would not decode to the same value
// (a type mismatch, a member or map key met twice, a syntax error, a type
// it cannot fill); the caller then decodes through the DOM, which gives the
// result or the error text as it always has.

#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/json/decode.h"

namespace veltra::json::stream {

struct Scalar {
  enum class Kind : std::uint8_t { kNull, kBool, kInt64, kUint64, kDouble, kString };
  Kind kind = Kind::kNull;
  bool b = false;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0;
  std::string_view s;
};

struct Frame;

// How a value of one type takes the parser's events.
struct ValueOps {
  // false: the value cannot take this scalar.
  bool (*scalar)(void* target, const Scalar& s);
  // An object (or an array) opens for the value: pushes the frame that
  // fills it. false: the value is of another kind.
  bool (*open)(std::vector<Frame>& frames, void* target, bool object);
};

// How an open object or array points at the place of its next value.
struct ContainerOps {
  // An object's member: sets the frame's slot, or clears it when the
  // value is to be skipped. false: give up.
  bool (*key)(Frame& f, std::string_view key);
  // An array's next element; null for objects.
  void (*element)(Frame& f);
};

struct Frame {
  void* target = nullptr;
  const ContainerOps* ops = nullptr;  // null: the root, or a value being skipped
  void* slot = nullptr;               // where the next value goes; null: skip it
  const ValueOps* slotOps = nullptr;
  std::uint64_t seen = 0;  // a record's fields met so far
  std::size_t next = 0;    // a record's field expected next
};

// Parses the whole text into the value at `target`. false: give up (the
// value is then left half filled).
bool Run(std::string_view text, void* target, const ValueOps* ops);

// The same for a text that arrives in pieces: Feed each, then Finish.
// Once either answers false, it has given up for good.
class Decoder {
 public:
  Decoder(void* target, const ValueOps* ops);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  bool Feed(std::string_view piece);
  bool Finish();

 private:
  friend bool Run(std::string_view, void*, const ValueOps*);
  bool Write(std::string_view piece, bool more);

  struct Parser;
  std::unique_ptr<Parser> parser_;
  bool failed_ = false;
};

template <class T>
consteval bool CanStream();

template <class T, std::size_t I>
using MemberType = std::remove_reference_t<decltype(std::declval<T&>().*(std::get<I>(T::JsonFields()).member))>;

template <class T, std::size_t... I>
consteval bool MembersCanStream(std::index_sequence<I...>) {
  return (CanStream<MemberType<T, I>>() && ...);
}

// Value and RawText members keep a DOM, and maps without try_emplace
// (AmountMap) merge as the DOM path does: such types decode through the DOM.
template <class T>
consteval bool CanStream() {
  if constexpr (std::same_as<T, bool> || std::integral<T> || std::floating_point<T> || std::same_as<T, std::string>) {
    return true;
  } else if constexpr (IsOptional<T>::value) {
    return CanStream<typename T::value_type>();
  } else if constexpr (IsPointer<T>::value) {
    return CanStream<typename T::element_type>();
  } else if constexpr (IsVector<T>::value) {
    return !std::same_as<typename T::value_type, bool> && CanStream<typename T::value_type>();
  } else if constexpr (MapLike<T>) {
    return requires(T m, typename T::key_type k) { m.try_emplace(std::move(k)); } &&
           CanStream<typename T::mapped_type>();
  } else if constexpr (Record<T>) {
    constexpr std::size_t n = std::tuple_size_v<decltype(T::JsonFields())>;
    return n <= 64 && MembersCanStream<T>(std::make_index_sequence<n>());
  } else {
    return false;
  }
}

template <class T>
bool TakeScalar(void* target, const Scalar& s);
template <class T>
bool Open(std::vector<Frame>& frames, void* target, bool object);

template <class T>
inline constexpr ValueOps kOps{&TakeScalar<T>, &Open<T>};

template <class T>
bool TakeScalar(void* target, const Scalar& s) {
  using Kind = Scalar::Kind;
  // As in Read: null leaves any value as it is.
  if (s.kind == Kind::kNull) return true;
  T& out = *static_cast<T*>(target);
  if constexpr (std::same_as<T, bool>) {
    if (s.kind != Kind::kBool) return false;
    out = s.b;
    return true;
  } else if constexpr (std::integral<T>) {
    if (s.kind == Kind::kInt64) return StoreInteger(s.i, out).has_value();
    if (s.kind == Kind::kUint64) return StoreInteger(s.u, out).has_value();
    return false;
  } else if constexpr (std::floating_point<T>) {
    if (s.kind == Kind::kDouble) return StoreFloat(s.d, out).has_value();
    if (s.kind == Kind::kInt64) return StoreFloat(static_cast<double>(s.i), out).has_value();
    if (s.kind == Kind::kUint64) return StoreFloat(static_cast<double>(s.u), out).has_value();
    return false;
  } else if constexpr (std::same_as<T, std::string>) {
    if (s.kind != Kind::kString) return false;
    out.assign(s.s);
    return true;
  } else if constexpr (IsOptional<T>::value) {
    out.emplace();
    return TakeScalar<typename T::value_type>(&*out, s);
  } else if constexpr (IsPointer<T>::value) {
    out = std::make_unique<typename T::element_type>();
    return TakeScalar<typename T::element_type>(out.get(), s);
  } else {
    return false;  // a list, map or record takes no scalar but null
  }
}

template <class V>
void NextElement(Frame& f) {
  f.slot = &static_cast<V*>(f.target)->emplace_back();
  f.slotOps = &kOps<typename V::value_type>;
}

template <class M>
bool MapKey(Frame& f, std::string_view text) {
  M& m = *static_cast<M*>(f.target);
  typename M::key_type key{};
  if (!ReadKey(text, key)) return false;
  typename M::iterator it;
  bool added = true;
  // Our files write keys in ascending order: an ordered map then appends
  // at its end without a search.
  if constexpr (requires { m.key_comp(); }) {
    if (m.empty() || m.key_comp()(std::prev(m.end())->first, key)) {
      it = m.emplace_hint(m.end(), std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                          std::forward_as_tuple());
    } else {
      std::tie(it, added) = m.try_emplace(std::move(key));
    }
  } else {
    std::tie(it, added) = m.try_emplace(std::move(key));
  }
  // The DOM keeps only the last of a repeated key.
  if (!added) return false;
  f.slot = &it->second;
  f.slotOps = &kOps<typename M::mapped_type>;
  return true;
}

struct MemberSlot {
  void* (*address)(void* record);
  const ValueOps* ops;
};

template <class T, std::size_t I>
void* MemberAddress(void* record) {
  return &(static_cast<T*>(record)->*(std::get<I>(T::JsonFields()).member));
}

template <class T, std::size_t... I>
constexpr std::array<MemberSlot, sizeof...(I)> MakeMembers(std::index_sequence<I...>) {
  return {MemberSlot{&MemberAddress<T, I>, &kOps<MemberType<T, I>>}...};
}

// Points the frame at the field that the member `key` names (FindField
// over `names`), or at nothing for a member no field has. false: a field
// met twice. members[i] says where field i of the frame's target lives.
template <std::size_t N, class M>
bool FieldKey(Frame& f, const std::array<std::string_view, N>& names, const std::array<M, N>& members,
              std::string_view key) {
  const int index = FindField(names, key, f.next);
  if (index < 0) {
    f.slot = nullptr;
    return true;
  }
  const std::uint64_t bit = std::uint64_t{1} << index;
  // Two members for one field: the DOM drops the first of two equal keys.
  if ((f.seen & bit) != 0) return false;
  f.seen |= bit;
  f.next = static_cast<std::size_t>(index) + 1;
  f.slot = members[static_cast<std::size_t>(index)].address(f.target);
  f.slotOps = members[static_cast<std::size_t>(index)].ops;
  return true;
}

template <class T>
bool RecordKey(Frame& f, std::string_view key) {
  static constexpr auto names = FieldNames<T>();
  static constexpr auto members = MakeMembers<T>(std::make_index_sequence<names.size()>());
  return FieldKey(f, names, members, key);
}

template <class T>
inline constexpr ContainerOps kVectorOps{nullptr, &NextElement<T>};
template <class T>
inline constexpr ContainerOps kMapOps{&MapKey<T>, nullptr};
template <class T>
inline constexpr ContainerOps kRecordOps{&RecordKey<T>, nullptr};

template <class T>
bool Open(std::vector<Frame>& frames, void* target, bool object) {
  T& out = *static_cast<T*>(target);
  if constexpr (IsOptional<T>::value) {
    out.emplace();
    return Open<typename T::value_type>(frames, &*out, object);
  } else if constexpr (IsPointer<T>::value) {
    out = std::make_unique<typename T::element_type>();
    return Open<typename T::element_type>(frames, out.get(), object);
  } else if constexpr (IsVector<T>::value) {
    if (object) return false;
    out.clear();
    frames.push_back(Frame{&out, &kVectorOps<T>});
    return true;
  } else if constexpr (MapLike<T>) {
    if (!object) return false;
    frames.push_back(Frame{&out, &kMapOps<T>});
    return true;
  } else if constexpr (Record<T>) {
    if (!object) return false;
    frames.push_back(Frame{&out, &kRecordOps<T>});
    return true;
  } else {
    return false;  // a scalar given an object or array
  }
}

// true: the text decoded into `out` as Read would have decoded its DOM.
// false: `out` is half filled; decode through the DOM instead.
template <class T>
  requires(CanStream<T>())
bool StreamInto(std::string_view text, T& out) {
  return Run(text, &out, &kOps<T>);
}

// A Decoder that fills `out`, which must outlive it.
template <class T>
  requires(CanStream<T>())
Decoder DecoderInto(T& out) {
  return Decoder(&out, &kOps<T>);
}

}  // namespace veltra::json::stream
