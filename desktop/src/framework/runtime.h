#pragma once
// The application's state behind App and AppHandle (framework-internal).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "desktop/src/framework/application.h"
#include "desktop/src/framework/asset_scope.h"
#include "desktop/src/framework/context.h"

namespace veltra::framework {

inline constexpr std::string_view kLogTarget = "veltra::framework";

struct AppHandle::Impl : std::enable_shared_from_this<AppHandle::Impl> {
  Context context;
  SetupHook setup;
  CommandHandler commands;
  RunEventHandler onEvent;
  AssetScope scope;
  std::optional<std::filesystem::path> resourceDir;

  // Main loop only.
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* webContext = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool fullscreen = false;
  bool maximized = false;
  bool minimized = false;
  bool exiting = false;
  bool quit = false;
  GMainLoop* loop = nullptr;
  int exitCode = 0;
  std::uint64_t nextListenerId = 1;

  std::atomic<bool> loopEnded{false};

  AppHandle Handle() { return AppHandle(shared_from_this()); }
  // Hides the window, tells the run-event handler, and ends the main loop.
  void BeginExit(int code);
  // Ends the main loop (or keeps it from starting).
  void Quit();
  // Evaluates a script in the page, ignoring its result.
  void RunScript(const std::string& script);
};

// The application whose main loop runs now (null outside App::Run); for the
// window tests, which drive the page directly.
AppHandle::Impl* RunningApp();

// Runs `task` on the main loop, after what is queued there already.
void PostToMain(std::function<void()> task);

// The commands of the framework's own components that this layer implements;
// false when `call.cmd` is granted but not implemented.
bool RunFrameworkCommand(AppHandle::Impl& app, const Invocation& call, const Responder& reply);

// Whether `uri` may be handed to the system's default application.
bool IsExternalLink(std::string_view uri);
void OpenExternal(std::string_view uri);

// The page's origin: "veltra://localhost", or the development server's.
std::string PageOrigin(const AppHandle::Impl& app);
// Whether `uri` lies on the page's own origin (the store, or the development
// server in development builds).
bool IsPageUri(const AppHandle::Impl& app, std::string_view uri);

// Page scheme "veltra" and file-asset scheme "asset".
void RegisterSchemes(AppHandle::Impl& app);

// The script message handler "veltra" of the page bridge.
void InstallBridge(AppHandle::Impl& app);

}  // namespace veltra::framework
