#pragma once
// One YAML document read into a record through the strict mapping layer,
// with yaml-cpp's exceptions turned into errors.

#include <yaml-cpp/yaml.h>

#include <exception>
#include <string>
#include <string_view>

#include "common/error.h"
#include "internal/config/yaml_reader.h"

namespace veltra::config::yaml {

// Only the first document counts; an empty one leaves the record as made.
template <YamlRecord T>
Result<T> ParseDocument(std::string_view text) {
  try {
    const YAML::Node root = YAML::Load(std::string(text));
    T out{};
    Reader reader;
    if (!reader.Read(root, out)) return std::unexpected(*reader.RecordedError());
    return out;
  } catch (const YAML::Exception& e) {
    return Fail(e.what());
  } catch (const std::exception& e) {
    return Fail(std::string("read YAML: ") + e.what());
  }
}

}  // namespace veltra::config::yaml
