#include "desktop/src/framework/application.h"

#include <glib-unix.h>
#include <stdlib.h>

#include <csignal>
#include <cstdio>

#include "common/platform/executable_path.h"
#include "desktop/src/framework/logger.h"
#include "desktop/src/framework/main_window.h"
#include "desktop/src/framework/runtime.h"

namespace veltra::framework {

namespace {
AppHandle::Impl* running = nullptr;
}  // namespace

AppHandle::Impl* RunningApp() { return running; }

void PostToMain(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  // Always queued, never run in place: a caller may hold a lock the task takes.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

void AppHandle::Impl::BeginExit(int code) {
  if (exiting || loopEnded) return;
  exiting = true;
  exitCode = code;
  // The handler may wait (the server's final save): the player sees the
  // window go at once.
  if (window) gtk_widget_hide(GTK_WIDGET(window));
  if (onEvent) onEvent(Handle(), RunEvent{RunEventKind::ExitRequested, code});
  Quit();
}

void AppHandle::Impl::Quit() {
  // WebKit may run queued tasks in a loop of its own before the main loop
  // starts: a quit asked for then keeps the main loop from starting at all.
  quit = true;
  if (loop) g_main_loop_quit(loop);
}

void AppHandle::Impl::RunScript(const std::string& script) {
  if (!view || loopEnded) return;
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::optional<std::filesystem::path> AppHandle::ResourceDir() const { return impl_->resourceDir; }

bool AppHandle::Exit(int code) const {
  if (impl_->loopEnded) return false;
  PostToMain([impl = impl_, code] { impl->BeginExit(code); });
  return true;
}

void AppHandle::AllowAssetFolder(const std::filesystem::path& folder) const { impl_->scope.Allow(folder); }

void AppHandle::Post(std::function<void()> task) const { PostToMain(std::move(task)); }

struct App::Impl {
  std::shared_ptr<AppHandle::Impl> app;
};

Builder& Builder::Setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::InvokeHandler(CommandHandler handler) {
  commands_ = std::move(handler);
  return *this;
}

std::expected<App, std::string> Builder::Build(const Context& context) {
  if (context.windows.empty()) return std::unexpected("build application: the context has no window");
  // WebKit's DMA-BUF renderer paints nothing where the display cannot take
  // such buffers (virtual displays, some drivers): the window stays blank.
  // The shared-memory path shows the page everywhere. A setting of the
  // player's own is kept.
  ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected("build application: cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)");
  }
  auto impl = std::make_shared<AppHandle::Impl>();
  impl->context = context;
  impl->setup = std::move(setup_);
  impl->commands = std::move(commands_);
  if (auto exe = platform::ExecutablePath()) impl->resourceDir = exe->parent_path();
  if (impl->resourceDir) impl->scope.Allow(*impl->resourceDir);    // $RESOURCE/**
  return App(std::make_shared<App::Impl>(App::Impl{std::move(impl)}));
}

App::App(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

AppHandle App::Handle() const { return impl_->app->Handle(); }

int App::Run(RunEventHandler onEvent) {
  auto& app = *impl_->app;
  app.onEvent = std::move(onEvent);
  running = &app;
  if (auto r = OpenMainWindow(app); !r) {
    std::fprintf(stderr, "error while running the application: %s\n", r.error().c_str());
    return 101;
  }
  int failed = 0;
  // The setup hook runs on the main loop before the page loads, so the page
  // finds the shell's state and the asset scope in place.
  PostToMain([&app, &failed] {
    if (app.setup) {
      if (auto r = app.setup(app.Handle()); !r) {
        Log(LogLevel::Error, kLogTarget, "failed to set up the application: " + r.error());
        std::fprintf(stderr, "error while running the application: failed to set up: %s\n", r.error().c_str());
        failed = 101;
        app.Quit();
        return;
      }
    }
    if (app.onEvent) app.onEvent(app.Handle(), RunEvent{RunEventKind::Ready});
    LoadPage(app);
  });
  // Interrupt and terminate end the program as closing the window does, so
  // the exit handler still stops the game server through its final save.
  const auto onSignal = [](gpointer p) -> gboolean {
    static_cast<AppHandle::Impl*>(p)->BeginExit(0);
    return G_SOURCE_CONTINUE;
  };
  const guint sigint = g_unix_signal_add(SIGINT, onSignal, &app);
  const guint sigterm = g_unix_signal_add(SIGTERM, onSignal, &app);
  app.loop = g_main_loop_new(nullptr, FALSE);
  if (!app.quit) g_main_loop_run(app.loop);
  g_source_remove(sigint);
  g_source_remove(sigterm);
  g_main_loop_unref(app.loop);
  app.loop = nullptr;
  app.loopEnded = true;
  running = nullptr;
  if (failed) {
    CloseMainWindow(app);
    return failed;
  }
  if (app.onEvent) app.onEvent(app.Handle(), RunEvent{RunEventKind::Exit, app.exitCode});
  CloseMainWindow(app);
  return app.exitCode;
}

}  // namespace veltra::framework
