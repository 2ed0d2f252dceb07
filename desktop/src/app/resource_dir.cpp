/*
 * Probes candidate folders for an entry named Data and takes the first that has one, falling back
 * to R when none does.
 */
#include "desktop/src/app/resource_dir.h"

#include <string>
#include <system_error>

#include "desktop/src/app/text.h"

namespace veltra::app {

bool PathExists(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // A failed query counts as absent, and so does a link whose target is gone, because status()
  // follows links.
  return !ec && status.type() != std::filesystem::file_type::not_found;
}

std::filesystem::path strip_verbatim_prefix(const std::filesystem::path& path) {
  constexpr std::string_view kPrefix = R"(\\?\)";
  const std::string text = PathText(path);
  if (text.size() >= kPrefix.size() && text.starts_with(kPrefix)) return text.substr(kPrefix.size());
  return path;
}

std::filesystem::path EffectiveResourceDir(const std::filesystem::path& r,
                                           const std::optional<std::filesystem::path>& exePath) {
  if (PathExists(r / "Data")) return r;
  if (PathExists(r / "resources" / "Data")) return r / "resources";
  if (exePath && exePath->has_parent_path()) {
    const auto d = strip_verbatim_prefix(exePath->parent_path());
    // Nothing was found under R before this point, so a match here moves all lookups out of R.
    if (d != r && PathExists(d / "Data")) return d;
  }
  return r;
}

}  // namespace veltra::app
