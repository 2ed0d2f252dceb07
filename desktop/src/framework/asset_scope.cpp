/*
 * Decides which local files the page may load and which bytes of them. A URL path is decoded to an
 * absolute path, which the scope then checks in canonical form against its folders under a mutex;
 * the range parser is independent of both.
 */
#include "desktop/src/framework/asset_scope.h"

#include <charconv>
#include <string>
#include <system_error>

namespace veltra::framework {
namespace fs = std::filesystem;
namespace {

// Compares whole components, so "/data/mods2/a" is not below "/data/mods" although the text starts
// the same.
bool IsBelow(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts digits only and the whole text: "12x", "+5" and a value beyond 64 bits all give nullopt.
std::optional<std::uint64_t> ParseNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

void AssetScope::Allow(const fs::path& folder) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(folder, ec);
  // A relative path that does not exist stays relative after canonicalisation and is dropped here.
  if (ec || !canonical.is_absolute()) return;
  std::lock_guard lock(mu_);
  for (const auto& f : folders_) {
    if (f == canonical) return;
  }
  folders_.push_back(std::move(canonical));
}

std::optional<fs::path> AssetScope::Resolve(const fs::path& path) const {
  if (!path.is_absolute()) return std::nullopt;
  std::error_code ec;
  // Links and ".." must be resolved before the comparison, or "/allowed/../secret" would pass as
  // below "/allowed".
  const fs::path canonical = fs::weakly_canonical(path, ec);
  if (ec || !fs::is_regular_file(canonical, ec)) return std::nullopt;
  std::lock_guard lock(mu_);
  for (const auto& folder : folders_) {
    if (IsBelow(canonical, folder)) return canonical;
  }
  return std::nullopt;
}

std::optional<fs::path> AssetPathFromUrlPath(std::string_view urlPath) {
  if (!urlPath.starts_with('/')) return std::nullopt;
  urlPath.remove_prefix(1);
  std::string decoded;
  for (std::size_t i = 0; i < urlPath.size(); ++i) {
    char c = urlPath[i];
    if (c == '%') {
      // Both hex digits must exist: a text ending in "%4" is refused.
      if (i + 2 >= urlPath.size()) return std::nullopt;
      const int hi = HexValue(urlPath[i + 1]), lo = HexValue(urlPath[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (c == '\0') return std::nullopt;
    decoded += c;
  }
  fs::path path(decoded);
  // The slash removed above is only the URL's own: "/%2Fhome%2Fa.png" gives "/home/a.png", while
  // "/home/a.png" leaves the relative "home/a.png" and is refused.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

RangeRequest ParseRange(std::string_view header, std::uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  if (!header.starts_with(kUnit)) return {};
  header.remove_prefix(kUnit.size());
  if (header.find(',') != std::string_view::npos) return {};
  const auto dash = header.find('-');
  if (dash == std::string_view::npos) return {};
  const auto firstText = header.substr(0, dash), lastText = header.substr(dash + 1);
  const RangeRequest unsatisfiable{RangeRequest::Kind::Unsatisfiable, {}};
  if (firstText.empty()) {   // the final n bytes
    const auto n = ParseNumber(lastText);
    if (!n) return {};
    if (*n == 0 || size == 0) return unsatisfiable;
    // With size 1000, "bytes=-200" gives 800 to 999; a count above the size gives the whole file
    // as a partial range.
    return {RangeRequest::Kind::Partial, {size - std::min(*n, size), size - 1}};
  }
  const auto first = ParseNumber(firstText);
  if (!first) return {};
  std::uint64_t last = size ? size - 1 : 0;
  if (!lastText.empty()) {
    const auto l = ParseNumber(lastText);
    if (!l || *l < *first) return {};
    // An end past the file is cut: "bytes=900-5000" of 1000 bytes gives 900 to 999.
    last = std::min(*l, last);
  }
  if (*first >= size) return unsatisfiable;
  return {RangeRequest::Kind::Partial, {*first, last}};
}

}  // namespace veltra::framework
