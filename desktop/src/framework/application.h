#pragma once
// The small desktop framework the shell is built on: one application with
// one window "main" over GTK 3 and WebKitGTK, the page's commands and events,
// and the exit. The shell's own logic (desktop/src/app) sees only this.

#include <boost/json/value.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veltra::framework {

struct Context;  // the compiled application context (desktop/config)

// One call of the page: `cmd` as the page wrote it, `args` its object of named arguments.
struct Invocation {
  std::string cmd;
  boost::json::object args;
};

// Answers one call exactly once. Copyable, callable from any thread: the answer
// is delivered to the page on the main loop. An answer never given rejects the
// call with "command dropped" when the last copy goes.
class Responder {
 public:
  void Resolve(boost::json::value answer) const;
  void Reject(std::string error) const;

  struct State;
  explicit Responder(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

// A handle on the running application. Cheap to copy; every operation may be
// called from any thread unless it says otherwise.
class AppHandle {
 public:
  // The framework's resource folder: the folder of the running executable.
  std::optional<std::filesystem::path> ResourceDir() const;
  // Delivers `window.__veltraEvent(name, payload)` to the page (on the main loop).
  void Emit(std::string_view event, boost::json::value payload) const;
  // Asks the application to exit with `code`; the run-event handler sees the
  // exit event first. Returns false when the request was refused.
  bool Exit(int code) const;
  // Adds a folder (and everything below it) to the file-asset scope.
  void AllowAssetFolder(const std::filesystem::path& folder) const;
  // Runs `task` on the main loop.
  void Post(std::function<void()> task) const;

  struct Impl;
  explicit AppHandle(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

 private:
  std::shared_ptr<Impl> impl_;
};

enum class RunEventKind {
  Ready,          // the main loop runs and the window exists (after the setup hook)
  ExitRequested,  // the window is closing or Exit was asked for
  Exit,           // the last event: the main loop has ended, the window is gone
};
struct RunEvent {
  RunEventKind kind;
  int exitCode = 0;
};

// Runs once on the main loop, after window "main" exists. An error ends the
// program with the framework's text for a failed set-up, which includes it.
using SetupHook = std::function<std::expected<void, std::string>(AppHandle)>;
// The application's own commands (no permission needed). Returns false when it
// does not know `call.cmd`; the framework then rejects the call itself.
// Called on the main loop, one call at a time.
using CommandHandler = std::function<bool(const Invocation& call, const Responder& reply, AppHandle app)>;
using RunEventHandler = std::function<void(AppHandle app, const RunEvent& event)>;

class App;

class Builder {
 public:
  Builder& Setup(SetupHook hook);
  Builder& InvokeHandler(CommandHandler handler);
  // Initialises GTK and prepares the application; the window opens in Run.
  std::expected<App, std::string> Build(const Context& context);

 private:
  SetupHook setup_;
  CommandHandler commands_;
};

class App {
 public:
  AppHandle Handle() const;
  // Opens window "main", calls the setup hook, runs the main loop until the
  // application exits, and returns the exit code.
  int Run(RunEventHandler onEvent);

  struct Impl;
  explicit App(std::shared_ptr<Impl> impl);

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace veltra::framework
