#pragma once
// The JSON files of the per-user folder (settings.json, mods-config.json):
// read over a record's current values, written indented by two spaces.

#include <filesystem>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/json/json.h"
#include "internal/config/text_file.h"

namespace veltra::config {

// The parsed document; nullopt when the file does not exist.
Result<std::optional<json::Value>> ReadJsonIfExists(const std::filesystem::path& path);

// Members the file holds replace the values in out; absent or null ones, or a
// missing file, leave them as they are. Errors other than a read failure name
// the file: "parse <path>: ...".
template <class T>
Result<void> ReadJsonOver(const std::filesystem::path& path, T& out) {
  auto doc = ReadJsonIfExists(path);
  if (!doc) return std::unexpected(doc.error());
  if (!*doc) return {};
  if (auto r = json::Read(**doc, out); !r) return Wrap("parse " + path.string(), r.error());
  return {};
}

// The record as JSON indented by two spaces, without a final line break.
template <class T>
Result<void> WriteJsonIndented(const std::filesystem::path& path, const T& value) {
  auto text = json::EncodeIndented(value);
  if (!text) return std::unexpected(text.error());
  return WriteTextFile(path, *text);
}

}  // namespace veltra::config
