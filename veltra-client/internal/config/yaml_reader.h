#pragma once
// The strict mapping layer between yaml-cpp's tree and the game data
// records. yaml-cpp keeps repeated keys and converts loosely, so the rules
// live here: a repeated key, a value of the wrong type (text or a fraction
// for an integer, a list for a mapping, a non-integer level key, a number
// that is not finite) fails the read with an error naming the key and line.
// A null or missing value leaves its member untouched; unknown keys are
// ignored. Nothing here throws: callers catch yaml-cpp's exceptions.

#include <yaml-cpp/yaml.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/error.h"
#include "internal/config/yaml_field.h"
#include "pkg/utils/string_map.h"

namespace veltra::config::yaml {

class Reader {
 public:
  // Reads node into out; false once an error is recorded (see error()).
  template <class T>
  bool Read(const YAML::Node& node, T& out);

  const std::optional<Error>& RecordedError() const noexcept { return error_; }

 private:
  template <class T>
  struct IsVector : std::false_type {};
  template <class T>
  struct IsVector<std::vector<T>> : std::true_type {};
  template <class T>
  struct IsOptional : std::false_type {};
  template <class T>
  struct IsOptional<std::optional<T>> : std::true_type {};
  template <class T>
  struct IsLevelMap : std::false_type {};
  template <class T>
  struct IsLevelMap<std::map<std::int64_t, T>> : std::true_type {};
  template <class T>
  struct IsKeyedMap : std::false_type {};
  template <class T>
  struct IsKeyedMap<utils::StringMap<T>> : std::true_type {};

  // Keeps the key path of the value being read, for error texts.
  class Enter {
   public:
    Enter(Reader& r, std::string segment) : r_(r) { r_.path_.push_back(std::move(segment)); }
    ~Enter() { r_.path_.pop_back(); }
    Enter(const Enter&) = delete;
    Enter& operator=(const Enter&) = delete;

   private:
    Reader& r_;
  };

  bool ReadBool(const YAML::Node& node, bool& out);
  bool ReadInt(const YAML::Node& node, std::int64_t& out);
  bool ReadDouble(const YAML::Node& node, double& out);
  bool ReadText(const YAML::Node& node, std::string& out);
  bool ReadLevelKey(const YAML::Node& key, std::int64_t& out);
  bool RequireList(const YAML::Node& node);
  bool RequireMapping(const YAML::Node& node);
  // The key's text, refusing non-text keys and a key seen before in this mapping.
  bool ReadKey(const YAML::Node& key, std::unordered_set<std::string_view>& seen, std::string_view& out);
  bool Refuse(const YAML::Node& at, std::string_view problem);

  template <class R>
  bool ReadRecord(const YAML::Node& node, R& out);
  template <class V>
  bool ReadLevels(const YAML::Node& node, std::map<std::int64_t, V>& out);
  template <class V>
  bool ReadKeyed(const YAML::Node& node, utils::StringMap<V>& out);

  std::vector<std::string> path_;
  std::optional<Error> error_;
};

template <class T>
bool Reader::Read(const YAML::Node& node, T& out) {
  if (error_) return false;
  if (!node.IsDefined() || node.IsNull()) return true;
  if constexpr (std::is_same_v<T, bool>) {
    return ReadBool(node, out);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return ReadInt(node, out);
  } else if constexpr (std::is_same_v<T, double>) {
    return ReadDouble(node, out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return ReadText(node, out);
  } else if constexpr (IsOptional<T>::value) {
    if (!out) out.emplace();
    return Read(node, *out);
  } else if constexpr (IsVector<T>::value) {
    if (!RequireList(node)) return false;
    out.clear();
    out.reserve(node.size());
    std::size_t index = 0;
    for (const auto& element : node) {
      Enter at(*this, "[" + std::to_string(index++) + "]");
      typename T::value_type item{};
      if (!Read(element, item)) return false;
      out.push_back(std::move(item));
    }
    return true;
  } else if constexpr (IsLevelMap<T>::value) {
    return ReadLevels(node, out);
  } else if constexpr (IsKeyedMap<T>::value) {
    return ReadKeyed(node, out);
  } else {
    static_assert(YamlRecord<T>, "no YAML form for this type");
    return ReadRecord(node, out);
  }
}

template <class R>
bool Reader::ReadRecord(const YAML::Node& node, R& out) {
  if (!RequireMapping(node)) return false;
  std::unordered_set<std::string_view> seen;
  for (const auto& pair : node) {
    std::string_view key;
    if (!ReadKey(pair.first, seen, key)) return false;
    bool ok = true;
    auto read_field = [&](const auto& field) {
      if (field.key != key) return false;
      Enter at(*this, std::string(key));
      ok = Read(pair.second, out.*field.member);
      return true;
    };
    // Stops at the first field whose key matches; unknown keys match none.
    std::apply([&](const auto&... field) { (void)(read_field(field) || ...); }, R::YamlFields());
    if (!ok) return false;
  }
  return true;
}

template <class V>
bool Reader::ReadLevels(const YAML::Node& node, std::map<std::int64_t, V>& out) {
  if (!RequireMapping(node)) return false;
  out.clear();
  for (const auto& pair : node) {
    std::int64_t level = 0;
    if (!ReadLevelKey(pair.first, level)) return false;
    Enter at(*this, pair.first.Scalar());
    // 1 and 01 name the same level.
    if (out.contains(level)) return Refuse(pair.first, "key repeated");
    V value{};
    if (!Read(pair.second, value)) return false;
    out.emplace(level, std::move(value));
  }
  return true;
}

template <class V>
bool Reader::ReadKeyed(const YAML::Node& node, utils::StringMap<V>& out) {
  if (!RequireMapping(node)) return false;
  std::unordered_set<std::string_view> seen;
  out.clear();
  for (const auto& pair : node) {
    std::string_view key;
    if (!ReadKey(pair.first, seen, key)) return false;
    // A key with no value defines nothing; an empty definition is never kept.
    const YAML::Node& value = pair.second;
    if (!value.IsDefined() || value.IsNull() || (value.IsMap() && value.size() == 0)) continue;
    Enter at(*this, std::string(key));
    V def{};
    if (!Read(value, def)) return false;
    out.insert_or_assign(std::string(key), std::move(def));
  }
  return true;
}

}  // namespace veltra::config::yaml
