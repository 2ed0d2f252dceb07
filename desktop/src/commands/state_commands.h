#pragma once
// The commands that read what the shell knows: the server's port, the
// effective resource folder and the program's own folder.

#include <filesystem>

#include "common/error.h"
#include "desktop/src/app/shared_state.h"
#include "desktop/src/commands/answer.h"

namespace veltra::commands {

Answer get_sidecar_port(app::SidecarPort& port);
Answer get_resource_dir(app::ResourceDir& dir);
// `exePath` is the running executable's path as the system reports it.
Answer get_app_dir(const Result<std::filesystem::path>& exePath);

// The folder that holds the executable, or the answer's error text.
std::expected<std::filesystem::path, std::string> ExecutableFolder(const Result<std::filesystem::path>& exePath);

}  // namespace veltra::commands
