// Start-up of the desktop program, beside a bare GTK window measured in the
// same run (run under a display, e.g. xvfb-run; the game root is the folder of
// this program, with veltra-client and resources/ beside it):
//   - start to the interface's first painted frame, beside a bare GTK
//     window's first frame;
//   - start to the server's port known to the shell;
//   - the asset store's compressed size beside its decoded size.
// Each time is the median of several rounds, each with a fresh temporary home.

#include <gtk/gtk.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "desktop/bench/shell_app.h"
#include "desktop/config/embedded_assets.h"
#include "desktop/src/app/sidecar.h"
#include "desktop/src/framework/runtime.h"

namespace {

namespace fs = std::filesystem;
using namespace veltra;
using Clock = std::chrono::steady_clock;

// Converts through a floating-point duration, so fractions of a millisecond survive into the
// medians and ratios.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes its own copy because it sorts, leaving the caller's samples in round order. The list must
// not be empty. With five samples, 9, 4, 7, 5, 6, the sorted list is 4, 5, 6, 7, 9 and index 5 / 2
// = 2 gives 6.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Must run before RunApp, which then starts with an empty home. The process id keeps two benches
// running at once apart, and the round number keeps one round's files from the next. The XDG
// variables are set as well, since an inherited value would take precedence over HOME.
void FreshHome(int round) {
  const fs::path home = fs::temp_directory_path() / ("veltra-startup-bench-" + std::to_string(::getpid())) /
                        std::to_string(round);
  fs::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
}

// A bare window of the same size: start to its first painted frame.
double BareWindowFirstFrame() {
  // GTK must already be initialised here: main calls this after RunApp, and nothing in this
  // function does it.
  const auto t0 = Clock::now();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), gtk_drawing_area_new());
  bool painted = false;
  // A widget has its frame clock only once it is realized, so the paint handler is connected from
  // the map signal, not right after creation.
  g_signal_connect(window, "map", G_CALLBACK(+[](GtkWidget* w, gpointer flag) {
                     g_signal_connect(gtk_widget_get_frame_clock(w), "after-paint",
                                      G_CALLBACK(+[](GdkFrameClock*, gpointer f) { *static_cast<bool*>(f) = true; }),
                                      flag);
                   }),
                   &painted);
  gtk_widget_show_all(window);
  while (!painted) g_main_context_iteration(nullptr, TRUE);
  const double ms = Ms(Clock::now() - t0);
  gtk_widget_destroy(window);
  // Handles what the destroyed window left queued, so that it does not run during a later round.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return ms;
}

// Zero means not measured yet; the poll in RunApp relies on that to know when both figures are in.
struct AppTimes {
  double firstFrame = 0, port = 0;
};

// Polls the page until the interface has mounted and painted two frames.
void WatchFirstFrame(AppTimes* times, Clock::time_point t0) {
  auto* app = framework::RunningApp();
  // The script answers false at once while #app is empty. Otherwise it waits for two nested
  // animation frames: a callback runs before its own frame is painted, so the second one shows
  // that the first has gone through.
  webkit_web_view_call_async_javascript_function(
      app->view,
      "if (!(location.protocol === 'veltra:' && document.querySelector('#app')?.children.length)) return false;"
      "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;",
      -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        // Each query owns one heap pair. This callback frees it in either case, and a retry
        // travels with a copy that the timer frees.
        auto* ctx = static_cast<std::pair<AppTimes*, Clock::time_point>*>(data);
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, nullptr);
        // A failed call gives a null value and counts as not ready, so a page still loading just
        // leads to another try.
        const bool done = v && jsc_value_is_boolean(v) && jsc_value_to_boolean(v);
        if (v) g_object_unref(v);
        if (done) {
          ctx->first->firstFrame = Ms(Clock::now() - ctx->second);
        } else {
          g_timeout_add(5, [](gpointer d) -> gboolean {
            auto* c = static_cast<std::pair<AppTimes*, Clock::time_point>*>(d);
            WatchFirstFrame(c->first, c->second);
            delete c;
            return G_SOURCE_REMOVE;
          }, new std::pair(*ctx));
        }
        delete ctx;
      },
      new std::pair(times, t0));
}

AppTimes RunApp() {
  AppTimes times;
  // Taken before the state and the application are built, so both figures include that work.
  const auto t0 = Clock::now();
  auto state = std::make_shared<app::ShellState>();
  auto built = bench::BuildShellApp(state);
  if (!built) {
    std::fprintf(stderr, "startup_bench: %s\n", built.error().c_str());
    std::exit(1);
  }
  built->Run([&, state](framework::AppHandle handle, const framework::RunEvent& event) {
    app::on_run_event(handle, event, *state);
    if (event.kind != framework::RunEventKind::Ready) return;
    // Goes through an idle source, so the first page query is sent from the main loop after the
    // Ready handler has returned.
    g_idle_add([](gpointer p) -> gboolean {
      auto* args = static_cast<std::pair<AppTimes*, Clock::time_point>*>(p);
      WatchFirstFrame(args->first, args->second);
      delete args;
      return G_SOURCE_REMOVE;
    }, new std::pair(&times, t0));
    // Holds its own reference to the shell state and its own handle, as the timer fires after the
    // handler's parameters are gone.
    struct Poll {
      AppTimes* times;
      Clock::time_point t0;
      std::shared_ptr<app::ShellState> state;
      framework::AppHandle handle;
    };
    g_timeout_add(2, [](gpointer p) -> gboolean {
      auto* poll = static_cast<Poll*>(p);
      // The port time is written once. If the port is known at 180 ms and the frame comes at 420
      // ms, later ticks leave 180 in place and only wait for the frame.
      if (!poll->times->port) {
        auto known = poll->state->sidecarPort.With([](std::optional<std::uint16_t>& port) { return port.has_value(); });
        if (known && *known) poll->times->port = Ms(Clock::now() - poll->t0);
      }
      // Leaves only with both figures set. By then the frame watcher has stopped rescheduling
      // itself, so no timer still points at the local times.
      if (poll->times->port && poll->times->firstFrame) {
        poll->handle.Exit(0);
        delete poll;
        return G_SOURCE_REMOVE;
      }
      return G_SOURCE_CONTINUE;
    }, new Poll{&times, t0, state, handle});
  });
  return times;
}

}  // namespace

// Each round measures the application and then the bare window, so both medians come from the same
// stretch of machine load.
int main() {
  constexpr int kRounds = 5;
  std::vector<double> bare, frame, port;
  for (int i = 0; i < kRounds; ++i) {
    FreshHome(i);
    const AppTimes t = RunApp();
    frame.push_back(t.firstFrame);
    port.push_back(t.port);
    bare.push_back(BareWindowFirstFrame());
  }
  std::size_t compressed = 0, decoded = 0;
  for (const auto& f : config::EmbeddedAssets().files) {
    compressed += f.brotli.size();
    decoded += f.decoded_size;
  }
  std::printf("%-42s %12s  %-34s %8s\n", "figure", "value", "reference", "ratio");
  std::printf("%-42s %9.0f ms  %-26s %4.0f ms %8.1f\n", "start to the interface's first frame", Median(frame),
              "bare GTK window's frame", Median(bare), Median(frame) / Median(bare));
  // A ratio below 1 means the port was known before the interface's first frame: 180 ms against
  // 420 ms prints 0.43.
  std::printf("%-42s %9.0f ms  %-26s %4.0f ms %8.2f\n", "start to the server's port known", Median(port),
              "interface's first frame", Median(frame), Median(port) / Median(frame));
  std::printf("%-42s %10zu B  %-24s %8zu B %8.3f\n", "asset store, compressed", compressed, "decoded", decoded,
              static_cast<double>(compressed) / static_cast<double>(decoded));
  // The error_code overload does not throw on a file system error, so a leftover folder cannot
  // fail a run whose figures are already printed.
  std::error_code ignored;
  fs::remove_all(fs::temp_directory_path() / ("veltra-startup-bench-" + std::to_string(::getpid())), ignored);
  return 0;
}
