/*
 * Runs the application's window inside a test and lets the test drive its page. main points the
 * home and XDG folders at a fresh temporary tree before the tests start. RunWindow builds the
 * application and, on the first Ready event, queues an idle task that waits for the page, hands a
 * Session to the test body and then closes the window. The body therefore runs inside a main loop
 * callback, and the waits in Session iterate that same loop themselves, since a plain sleep would
 * stall the page's answers.
 */
#include "desktop/tests/window/support/harness.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>

#include <boost/json/serialize.hpp>

#include "common/json/json.h"
#include "common/platform/executable_path.h"
#include "desktop/config/app_context.h"
#include "desktop/src/app/setup_app.h"
#include "desktop/src/app/shared_state.h"
#include "desktop/src/app/sidecar.h"
#include "desktop/src/commands/command_handler.h"
#include "desktop/src/framework/runtime.h"

namespace veltra::window_test {
namespace {

// Iterates the main loop until `done` or the time is up.
bool IterateUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the clock, so one that is already true succeeds even with a
  // timeout of zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    // A blocking iteration could sleep past the deadline when no event comes, so the loop polls
    // and rests 2 ms when idle.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

// Set by main before the tests run; empty until then.
fs::path tempRoot;

}  // namespace

fs::path ProgramDir() { return platform::ExecutablePath()->parent_path(); }
fs::path TempRoot() { return tempRoot; }

ScriptResult Session::Run(std::string_view body, std::chrono::milliseconds timeout) {
  struct Pending {
    bool done = false;
    ScriptResult result;
  };
  auto pending = std::make_shared<Pending>();
  // A second owner for the callback. After a timeout Run has already returned, and a late answer
  // must still find its Pending alive.
  auto* keep = new std::shared_ptr<Pending>(pending);
  webkit_web_view_call_async_javascript_function(
      view, std::string(body).c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        // Takes the reference back from the raw pointer, so it is released however the callback
        // ends.
        std::unique_ptr<std::shared_ptr<Pending>> p(static_cast<std::shared_ptr<Pending>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
        auto& out = (*p)->result;
        if (!value) {
          out.error = error ? error->message : "unknown script error";
          if (error) g_error_free(error);
        } else {
          // undefined has no JSON form and is taken as null, so a script without a return
          // statement succeeds with a null value.
          char* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          auto parsed = json::Parse(text ? text : "null");
          g_free(text);
          g_object_unref(value);
          out.ok = parsed.has_value();
          if (parsed) out.value = std::move(*parsed);
          else out.error = parsed.error().text;
        }
        (*p)->done = true;
      },
      keep);
  // Giving up does not cancel the script: it may go on in the page and affect later ones.
  if (!IterateUntil([&] { return pending->done; }, timeout)) {
    return {false, nullptr, "script timed out: " + std::string(body)};
  }
  return pending->result;
}

boost::json::value Session::Value(std::string_view body, std::chrono::milliseconds timeout) {
  ScriptResult r = Run(body, timeout);
  // EXPECT and not ASSERT, because ASSERT cannot leave a function that returns a value. After a
  // failure the test goes on with null.
  EXPECT_TRUE(r.ok) << r.error << "\nscript: " << body;
  return r.value;
}

bool Session::WaitFor(std::string_view condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // The double negation turns any result into a bool. The text lands in an async function body,
  // which is why WaitForAnswer can pass an await expression.
  const std::string script = "return !!(" + std::string(condition) + ");";
  while (std::chrono::steady_clock::now() < end) {
    ScriptResult r = Run(script, timeout);
    // A script that throws counts as not yet true and is tried again after 30 ms.
    if (r.ok && r.value.is_bool() && r.value.get_bool()) return true;
    Pump(30ms);
  }
  return false;
}

bool Session::WaitForAnswer(std::string_view promise, std::chrono::milliseconds timeout) {
  // WaitFor on a promise would pass at once: a promise itself is truthy.
  return WaitFor("await (" + std::string(promise) + ")", timeout);
}

void Session::Pump(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  // The extra second lets the condition end the wait and not the timeout, so the result carries no
  // news.
  IterateUntil([&] { return std::chrono::steady_clock::now() >= end; }, duration + 1s);
}

bool Session::Snapshot(const fs::path& png) {
  // The window's pixels as the display shows them, not a rendering of the page.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // A widget has no GDK window until it is realized.
  if (!gdk) return false;
  GdkPixbuf* pixels =
      gdk_pixbuf_get_from_window(gdk, 0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk));
  if (!pixels) return false;
  const bool ok = gdk_pixbuf_save(pixels, png.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixels);
  return ok;
}

void Session::CloseWindow() { gtk_window_close(window); }

int RunWindow(const Options& options, const std::function<void(Session&)>& body) {
  const framework::Context context =
      config::app_context(options.assets ? *options.assets : config::FixtureAssets());
  // Shared by set-up, command handler and event handler; the copies in their lambdas keep it alive
  // as long as they exist.
  auto state = std::make_shared<app::ShellState>();
  framework::Builder builder;
  if (options.withShell) {
    builder
        .Setup([state, identity = context.identity](framework::AppHandle app) {
          return app::setup_app(std::move(app), state, identity);
        })
        .InvokeHandler([state](const framework::Invocation& call, const framework::Responder& reply,
                               framework::AppHandle app) { return commands::HandleCommand(call, reply, app, *state); });
  }
  auto built = builder.Build(context);
  if (!built) {
    ADD_FAILURE() << built.error();
    return -1;
  }
  bool started = false;
  return built->Run([&, state](framework::AppHandle handle, const framework::RunEvent& event) {
    // The shell sees each event before the return below, including those after Ready, such as the
    // ones of the exit.
    if (options.withShell) app::on_run_event(handle, event, *state);
    if (event.kind != framework::RunEventKind::Ready || started) return;
    // Set before the task is queued, so another Ready event cannot run the body twice.
    started = true;
    // After the set-up idle has loaded the page.
    auto* task = new std::function<void()>([handle, &body] {
      framework::AppHandle::Impl* running = framework::RunningApp();
      Session session{handle, running->window, running->view};
      // The protocol is checked too, because the blank document a web view starts with can also
      // report 'complete'.
      if (!session.WaitFor("location.protocol === 'veltra:' && document.readyState === 'complete'", 60s)) {
        const ScriptResult where = session.Run("return location.href + ' ' + document.readyState;", 5s);
        ADD_FAILURE() << "the page did not load: " << (where.ok ? boost::json::serialize(where.value) : where.error);
      } else {
        body(session);
      }
      // A body that has ended the program itself gets no second close request.
      if (!running->exiting) session.CloseWindow();
    });
    // The notify function at the end frees the task when the source goes away, whether or not it
    // ran.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer p) -> gboolean {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        task, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  });
}

}  // namespace veltra::window_test

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "veltra-window-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so from here on pattern holds the real folder name.
  if (!::mkdtemp(pattern.data())) return 2;
  veltra::window_test::tempRoot = pattern;
  const fs::path home = fs::path(pattern) / "home";
  const std::pair<const char*, fs::path> folders[] = {
      {"HOME", home},
      {"XDG_CONFIG_HOME", home / ".config"},
      {"XDG_DATA_HOME", home / ".local/share"},
      {"XDG_CACHE_HOME", home / ".cache"},
      {"XDG_STATE_HOME", home / ".local/state"},
      {"XDG_RUNTIME_DIR", fs::path(pattern) / "runtime"},
  };
  // This must come before GTK or GLib is used, because GLib keeps the user folders it has once
  // looked up.
  for (const auto& [name, folder] : folders) {
    fs::create_directories(folder);
    ::setenv(name, folder.c_str(), 1);
  }
  // The XDG rules ask for a runtime folder that only its owner can access.
  fs::permissions(fs::path(pattern) / "runtime", fs::perms::owner_all);
  ::testing::InitGoogleTest(&argc, argv);
  const int code = RUN_ALL_TESTS();
  // A failed clean-up must not change the tests' exit code.
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
  return code;
}
