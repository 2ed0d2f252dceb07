/*
 * Covers the server's life from its command line to its end. A detached thread reads the event
 * stream, logs it, and turns a port line into a stored value and an event for the page. The exit
 * path works apart from that thread: it takes the process handle out of the shared state and stops
 * the server through it.
 */
#include "desktop/src/app/sidecar.h"

#include <thread>

#include <fmt/format.h>

#include "desktop/src/app/log.h"
#include "desktop/src/app/resource_dir.h"
#include "desktop/src/app/text.h"

namespace veltra::app {

std::optional<std::uint16_t> ParsePortLine(std::string_view trimmedLine) {
  constexpr std::string_view kPrefix = "PORT:";
  if (trimmedLine.size() <= 4 || !trimmedLine.starts_with(kPrefix)) return std::nullopt;
  std::string_view digits = TrimWhiteSpace(trimmedLine.substr(kPrefix.size()));
  // One sign is dropped, so "PORT: +8080" gives 8080, while "PORT:++80" fails at the second plus
  // in the loop.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Testing after each digit keeps the value below 655360, so it cannot overflow however long
    // the text is. "70000" is refused at its fifth digit, and "00080" still gives 80.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::vector<std::string> SidecarArgs(const std::filesystem::path& effectiveDir, const std::filesystem::path& modsDir) {
  std::vector<std::string> args;
  if (const auto data = effectiveDir / "Data"; PathExists(data)) {
    args.emplace_back("--data-dir");
    args.push_back(PathText(data));
  }
  if (PathExists(modsDir)) {
    args.emplace_back("--mods-dir");
    args.push_back(PathText(modsDir));
  }
  return args;
}

std::string TerminationText(const framework::ChildEvent& event) {
  auto member = [](const std::optional<int>& v) { return v ? std::to_string(*v) : std::string("none"); };
  return fmt::format("{{code: {}, signal: {}}}", member(event.code), member(event.signal));
}

// Returns on the termination event or when the stream has no more events, whichever comes first.
void HandleSidecarEvents(framework::ChildEvents events, SidecarPort& port, const EmitEvent& emit) {
  using Kind = framework::ChildEvent::Kind;
  while (auto event = events.Next()) {
    switch (event->kind) {
      case Kind::Stdout: {
        // The conversion comes first because TrimWhiteSpace needs valid UTF-8. `line` is a view
        // into `text`, which must stay alive while it is used.
        const std::string text = Utf8Lossy(event->text);
        const std::string_view line = TrimWhiteSpace(text);
        LogInfo(fmt::format("[sidecar stdout] {}", line));
        if (const auto number = ParsePortLine(line)) {
          LogInfo(fmt::format("sidecar port detected: {}", *number));
          (void)port.With([&](std::optional<std::uint16_t>& stored) { stored = *number; });
          // Sent after the store, so a listener that then reads the state can find the port there.
          // The event goes out even when the state is unusable, and a later port line overwrites
          // the value and emits again.
          emit("sidecar-port", boost::json::value(*number));
        }
        break;
      }
      case Kind::Stderr: {
        const std::string text = Utf8Lossy(event->text);
        LogWarn(fmt::format("[sidecar stderr] {}", TrimWhiteSpace(text)));
        break;
      }
      case Kind::Error:
        LogError("sidecar error: " + event->text);
        break;
      case Kind::Terminated:
        LogError("sidecar terminated with status: " + TerminationText(*event));
        return;
    }
  }
}

void watch_sidecar(framework::ChildEvents events, framework::AppHandle app, std::shared_ptr<ShellState> state) {
  // The detached thread owns the events and the application handle, and its share of the state
  // keeps the port it writes to alive.
  std::thread([events = std::move(events), app = std::move(app), state = std::move(state)]() mutable {
    HandleSidecarEvents(std::move(events), state->sidecarPort,
                        [&](std::string_view name, boost::json::value payload) { app.Emit(name, std::move(payload)); });
  }).detach();
}

void StopSidecar(SidecarChild& child, std::chrono::milliseconds grace) {
  // The handle is moved out under the lock but stopped after its release, so the wait of up to
  // `grace` blocks no other user of the state. A second call finds it empty and returns.
  auto taken = child.With([](std::optional<framework::ChildProcess>& held) { return std::exchange(held, std::nullopt); });
  if (!taken || !*taken) return;
  LogInfo("killing sidecar process on exit");
  if (!(*taken)->Stop(grace))
    LogWarn(fmt::format("sidecar did not end within {} ms of the terminate signal; killed it", grace.count()));
}

void on_run_event(framework::AppHandle, const framework::RunEvent& event, ShellState& state) {
  if (event.kind == framework::RunEventKind::Exit) StopSidecar(state.sidecarChild, kSidecarStopGrace);
}

}  // namespace veltra::app
