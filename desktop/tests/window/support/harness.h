#pragma once
// Window tests: the real window "main" with the shell's set-up, commands and
// exit handler, the embedded pages and a real veltra-client beside the test
// program. The test body runs on the main loop and drives the page.

#include <boost/json.hpp>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "desktop/src/framework/application.h"
#include "desktop/src/framework/context.h"

namespace veltra::window_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The outcome of a script: its value as JSON, or the exception's text.
struct ScriptResult {
  bool ok = false;
  boost::json::value value;
  std::string error;
};

class Session {
 public:
  // Runs the script as the body of an async function (it may await) and
  // waits for its result.
  ScriptResult Run(std::string_view body, std::chrono::milliseconds timeout = 20s);
  // Run that must succeed; the value.
  boost::json::value Value(std::string_view body, std::chrono::milliseconds timeout = 20s);
  // Polls `condition` (a script expression) until it is true.
  bool WaitFor(std::string_view condition, std::chrono::milliseconds timeout = 20s);
  // Polls until the promise `promise` (a bridge call's answer) comes out true.
  bool WaitForAnswer(std::string_view promise, std::chrono::milliseconds timeout = 20s);
  // Lets the main loop run for a while.
  void Pump(std::chrono::milliseconds duration);
  // Saves what the web view shows as a PNG file.
  bool Snapshot(const fs::path& png);
  // Asks the window to close, as the player does with its close button.
  void CloseWindow();

  framework::AppHandle app;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

// The window's page as loaded from `assets`; withShell adds the shell's
// set-up (server start), commands and exit handler.
struct Options {
  const framework::AssetStore* assets = nullptr;
  bool withShell = true;
};

// Opens the window, waits until its page has loaded, runs `body`, then closes
// the window (unless the body did) and returns the application's exit code.
int RunWindow(const Options& options, const std::function<void(Session&)>& body);

// The folder of the test program (the game root of these tests).
fs::path ProgramDir();
// The temporary home of this test program (HOME and XDG_* point into it).
fs::path TempRoot();

}  // namespace veltra::window_test

namespace veltra::config {
const framework::AssetStore& FixtureAssets();
}  // namespace veltra::config
