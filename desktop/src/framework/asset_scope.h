#pragma once
// The file-asset scheme's scope and the pieces of its answers that need no
// display: the file a URL names and the byte range a request asks for.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace veltra::framework {

// The folders whose files the page may load. Thread-safe.
class AssetScope {
 public:
  // Adds a folder and everything below it (kept in canonical form).
  void Allow(const std::filesystem::path& folder);

  // The canonical path of the regular file `path` names, when that file lies
  // below an allowed folder (compared component by component after links and
  // "." / ".." are resolved); nullopt otherwise.
  std::optional<std::filesystem::path> Resolve(const std::filesystem::path& path) const;

 private:
  mutable std::mutex mu_;
  std::vector<std::filesystem::path> folders_;
};

// The path an asset URL's path names: "/" followed by the percent-encoded
// absolute path, decoded once. Nullopt for a malformed escape, an encoded NUL
// or a path that is not absolute.
std::optional<std::filesystem::path> AssetPathFromUrlPath(std::string_view urlPath);

// A single byte range of a file of `size` bytes, from a Range header value.
struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};
struct RangeRequest {
  enum class Kind { Whole, Partial, Unsatisfiable };
  Kind kind = Kind::Whole;
  ByteRange range;
};
// A missing, malformed or multi-range header asks for the whole file.
RangeRequest ParseRange(std::string_view header, std::uint64_t size);

}  // namespace veltra::framework
