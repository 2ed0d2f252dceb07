/*
 * Answers the page from state that others fill in: two commands read an optional value through its
 * lock, the third derives a folder from the executable's path. A missing value becomes an error
 * text.
 */
#include "desktop/src/commands/state_commands.h"

#include "desktop/src/app/text.h"

namespace veltra::commands {

Answer get_sidecar_port(app::SidecarPort& port) {
  // Two results are nested: the inner Answer tells whether the port is set, the outer one whether
  // the lock could be used.
  auto read = port.With([](const std::optional<std::uint16_t>& p) -> Answer {
    if (!p) return std::unexpected(std::string("sidecar port not ready yet"));
    return boost::json::value(*p);
  });
  return read ? *read : std::unexpected(std::string(app::kPoisonedLockText));
}

Answer get_resource_dir(app::ResourceDir& dir) {
  auto read = dir.With([](const std::optional<std::string>& d) -> Answer {
    if (!d) return std::unexpected(std::string("resource dir not available"));
    return boost::json::value(*d);
  });
  return read ? *read : std::unexpected(std::string(app::kPoisonedLockText));
}

std::expected<std::filesystem::path, std::string> ExecutableFolder(const Result<std::filesystem::path>& exePath) {
  if (!exePath) return std::unexpected(exePath.error().text);
  // A bare file name has no parent and fails here; "/opt/app/run" gives "/opt/app".
  if (!exePath->has_parent_path()) return std::unexpected(std::string("cannot get parent dir"));
  return exePath->parent_path();
}

Answer get_app_dir(const Result<std::filesystem::path>& exePath) {
  auto folder = ExecutableFolder(exePath);
  if (!folder) return std::unexpected(folder.error());
  return boost::json::value(app::PathText(*folder));
}

}  // namespace veltra::commands
