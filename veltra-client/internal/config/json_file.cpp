/*
 * Turns a path into a parsed JSON document, passing a read error on unchanged and putting the path
 * in front of a parse error.
 */
#include "internal/config/json_file.h"

#include "common/platform/read_file.h"

namespace veltra::config {

Result<std::optional<json::Value>> ReadJsonIfExists(const std::filesystem::path& path) {
  auto text = platform::ReadFileIfExists(path);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::nullopt;
  auto doc = json::Parse(**text);
  if (!doc) return Wrap("parse " + path.string(), doc.error());
  return std::move(*doc);
}

}  // namespace veltra::config
