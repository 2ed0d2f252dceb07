#pragma once
// The set-up step the framework runs once, on the main loop, after window
// "main" exists: logging, the resource folder, the default mods, and the
// start of the game server with the watch over its output.

#include <expected>
#include <memory>
#include <string>

#include "desktop/src/app/shared_state.h"
#include "desktop/src/framework/application.h"
#include "desktop/src/framework/context.h"

namespace veltra::app {

// `identity` names the application's log folder and log file.
std::expected<void, std::string> setup_app(framework::AppHandle app, std::shared_ptr<ShellState> state,
                                           const framework::Identity& identity);

}  // namespace veltra::app
