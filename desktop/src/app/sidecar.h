#pragma once
// The game server as a child of the shell: its arguments, the port line it
// prints, the watch over its output, and its end when the application exits.

#include <boost/json/value.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/src/app/shared_state.h"
#include "desktop/src/framework/application.h"
#include "desktop/src/framework/child_process.h"

namespace veltra::app {

// How long the server gets to write its final save and end after SIGTERM
// before it is killed.
inline constexpr std::chrono::milliseconds kSidecarStopGrace{10'000};

// The port of a trimmed standard-output line "PORT:<number>" (blanks around
// the number allowed, a single leading "+" accepted, 0 to 65535).
std::optional<std::uint16_t> ParsePortLine(std::string_view trimmedLine);

// "--data-dir" E/Data when it exists, then "--mods-dir" M when it exists.
std::vector<std::string> SidecarArgs(const std::filesystem::path& effectiveDir, const std::filesystem::path& modsDir);

// The termination status with both optional members, "{code: 1, signal: none}".
std::string TerminationText(const framework::ChildEvent& event);

using EmitEvent = std::function<void(std::string_view event, boost::json::value payload)>;

// Consumes the server's events until it has ended: logs every line, stores
// each valid port in `port` and emits "sidecar-port" with it.
void HandleSidecarEvents(framework::ChildEvents events, SidecarPort& port, const EmitEvent& emit);

// HandleSidecarEvents with the application's event delivery, on a thread of its own.
void watch_sidecar(framework::ChildEvents events, framework::AppHandle app, std::shared_ptr<ShellState> state);

// Takes the server's handle out of `child` and stops it: SIGTERM, up to
// `grace` for its own shutdown (which writes the final save), then SIGKILL.
// Does nothing when there is no handle or the state is unusable.
void StopSidecar(SidecarChild& child, std::chrono::milliseconds grace);

// The run-event handler: stops the server on the application's exit event.
void on_run_event(framework::AppHandle app, const framework::RunEvent& event, ShellState& state);

}  // namespace veltra::app
