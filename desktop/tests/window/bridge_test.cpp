// The page bridge in the real window: the shell's commands without a grant,
// framework commands checked against the permission set, events to the page.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "desktop/config/app_context.h"
#include "desktop/src/framework/permission_set.h"
#include "desktop/tests/window/support/harness.h"

namespace veltra::window_test {
namespace {

namespace json = boost::json;

// The page's call of `cmd` with `args` (a JSON object text): {ok, value} or {ok, error}.
json::object Call(Session& s, std::string_view cmd, std::string_view args = "{}") {
  // `cmd` is quoted as a JSON string, while `args` goes in as it stands and so must be a valid
  // object literal. A refused command comes back as a value with `ok` false, so the script itself
  // does not fail.
  const json::value r = s.Value(fmt::format("return await call({}, {});", json::serialize(json::string(cmd)), args));
  // An answer that is no object becomes an empty one: ErrorOf then gives "(no error)", while
  // `at("ok")` throws.
  return r.is_object() ? r.as_object() : json::object{};
}

// The bracketed texts stand in when there is no error to return. They match no expected error, so
// a failed comparison shows whether the command resolved or answered without an error.
std::string ErrorOf(const json::object& r) {
  if (r.contains("ok") && r.at("ok").as_bool()) return "(resolved)";
  return r.contains("error") ? std::string(r.at("error").as_string()) : "(no error)";
}

TEST(Bridge, TheShellsCommandsNeedNoGrant) {
  RunWindow({}, [](Session& s) {
    // The port arrives once the server has printed its port line.
    json::object port;
    // 1200 rounds with 50 ms of pumping each; the pumping also keeps the main loop running while
    // the server starts.
    for (int i = 0; i < 1200; ++i) {  // up to a minute on a loaded machine
      port = Call(s, "get_sidecar_port");
      if (port.at("ok").as_bool()) break;
      // Until the port is there, this is the one acceptable error. Another text is recorded as a
      // failure, but the polling goes on.
      EXPECT_EQ(ErrorOf(port), "sidecar port not ready yet");
      s.Pump(50ms);
    }
    // Must hold before the next line: an answer with an error has no "value" to read.
    ASSERT_TRUE(port.at("ok").as_bool());
    EXPECT_GT(port.at("value").as_int64(), 0);

    EXPECT_EQ(Call(s, "get_resource_dir").at("value"), json::value((ProgramDir() / "resources").string()));
    EXPECT_EQ(Call(s, "get_app_dir").at("value"), json::value(ProgramDir().string()));
    // Nothing is expected to listen on local port 1, so the request fails without leaving the
    // machine. Only the prefix is compared, which leaves the wording of the reason free.
    EXPECT_TRUE(ErrorOf(Call(s, "fetch_url", R"({"url": "http://127.0.0.1:1/"})")).starts_with("request failed: "));
    EXPECT_EQ(ErrorOf(Call(s, "no_such_command")), "command no_such_command not found");
  });
}

TEST(Bridge, FrameworkCommandsFollowThePermissionSet) {
  // Used only to build the expected refusal texts; the temporary lives as long as the reference
  // bound to it.
  const auto& set = framework::PermissionSet{.window = "main"};
  struct Case {
    std::string_view cmd, args;
    std::string error;  // empty: resolves
    std::string value = "null";
  };
  // The order matters: "window.title" reads back what the first case set. The call with the number
  // 5 must be refused without touching that title, which is checked on the GTK window after the
  // loop.
  const Case cases[] = {
      {"window.set_title", R"({"title": "Veltrafab <&>"})", ""},
      {"window.title", "{}", "", R"("Veltrafab <&>")"},
      {"window.set_title", R"({"title": 5})", "invalid args `title` for command `window.set_title`: expected a string"},
      {"window.inner_size", "{}", "", R"({"width":1280,"height":800})"},
      {"window.is_resizable", "{}", "", "true"},
      {"window.get_all_windows", "{}", "", R"(["main"])"},
      {"app.version", "{}", "", R"("0.1.2")"},
      {"app.identifier", "{}", "", R"("com.veltra.factory")"},
      // moving, resizing and minimizing are not granted
      {"window.set_size", R"({"width": 10, "height": 10})", framework::NotAllowedText(set, "window.set_size")},
      {"window.set_position", "{}", framework::NotAllowedText(set, "window.set_position")},
      {"window.minimize", "{}", framework::NotAllowedText(set, "window.minimize")},
      {"fs.read_file", R"({"path": "/etc/passwd"})", framework::NotAllowedText(set, "fs.read_file")},
      // granted, but nothing this program offers
      {"tray.new", "{}", framework::NotSupportedText("tray.new")},
      {"menu.new", "{}", framework::NotSupportedText("menu.new")},
      {"image.from_path", "{}", framework::NotSupportedText("image.from_path")},
      {"shell.spawn", R"({"program": "sh"})", "shell.spawn: no program is in the scope"},
      {"shell.open", R"({"path": "file:///etc/passwd"})", "shell.open opens only http, https, mailto and tel addresses"},
  };
  RunWindow({.withShell = false}, [&](Session& s) {
    for (const Case& c : cases) {
      const json::object r = Call(s, c.cmd, c.args);
      if (c.error.empty()) {
        EXPECT_TRUE(r.at("ok").as_bool()) << c.cmd << ": " << ErrorOf(r);
        // A command that returns nothing may leave out "value"; that counts as null, the default
        // expectation of a case.
        EXPECT_EQ(r.contains("value") ? r.at("value") : json::value(nullptr), json::parse(c.value)) << c.cmd;
      } else {
        EXPECT_EQ(ErrorOf(r), c.error) << c.cmd;
      }
    }
    // Asked of GTK directly, so the characters `<&>` must have reached the window itself
    // unescaped, not just come back through the bridge.
    EXPECT_STREQ(gtk_window_get_title(s.window), "Veltrafab <&>");

    // Posts a bare string straight to the message handler, past the page's `call`, to reach the
    // check of the message's shape. Both outcomes become plain values, so a wrongly accepted
    // message shows as "resolved".
    const json::value bad = s.Value(R"(
      return await window.webkit.messageHandlers.veltra.postMessage("get_app_dir").then(() => "resolved", (e) => e.message);)");
    EXPECT_EQ(bad, json::value("invalid call: expected {cmd, args} with cmd a string"));
  });
}

TEST(Bridge, FullScreenAndCloseFromThePage) {
  const int code = RunWindow({.withShell = false}, [](Session& s) {
    GdkRectangle screen;
    gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &screen);
    // What the page is told: its new size, with a resize event.
    s.Value("window.sizes = []; addEventListener('resize', () => sizes.push([innerWidth, innerHeight]));");
    // Requires both the current size and a recorded resize event with that size. The page could
    // otherwise report the right numbers without its listeners ever having been told.
    const auto seen = [&](int w, int h) {
      return s.WaitFor(fmt::format("innerWidth === {0} && innerHeight === {1} && "
                                   "sizes.some(([w, h]) => w === {0} && h === {1})",
                                   w, h),
                       5s);
    };

    EXPECT_TRUE(Call(s, "window.set_fullscreen", R"({"fullscreen": true})").at("ok").as_bool());
    // Polled, because the window manager changes the state on its own time, after the command has
    // already been answered.
    EXPECT_TRUE(s.WaitForAnswer("call('window.is_fullscreen').then((r) => r.value === true)", 5s));
    EXPECT_TRUE(seen(screen.width, screen.height)) << s.Value("return [innerWidth, innerHeight, sizes];");
    // Read only after the page has seen the new size; asked earlier, it could still give the old
    // one.
    EXPECT_EQ(Call(s, "window.inner_size").at("value"),
              json::parse(fmt::format(R"({{"width":{},"height":{}}})", screen.width, screen.height)));

    EXPECT_TRUE(Call(s, "window.set_fullscreen", R"({"fullscreen": false})").at("ok").as_bool());
    EXPECT_TRUE(s.WaitForAnswer("call('window.is_fullscreen').then((r) => r.value === false)", 5s));
    EXPECT_TRUE(seen(1280, 800)) << s.Value("return [innerWidth, innerHeight, sizes];");
    EXPECT_EQ(Call(s, "window.inner_size").at("value"), json::parse(R"({"width":1280,"height":800})"));
    // Comes last, as it ends the window. The answer must still reach the page, and the pumping
    // after it lets the close take effect before visibility is checked.
    EXPECT_TRUE(Call(s, "window.close").at("ok").as_bool());
    s.Pump(50ms);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(s.window)));
  });
  // A close asked for by the page is a normal end of the run, so the status is 0.
  EXPECT_EQ(code, 0);
}

// The second payload holds a closing script tag, a quote and a line break, which would break a
// script they were pasted into unescaped. The whole list is compared, so order and number of the
// events count too.
TEST(Bridge, EventsReachThePageAsJson) {
  RunWindow({.withShell = false}, [](Session& s) {
    s.app.Emit("sidecar-port", 4242);
    s.app.Emit("note", json::value("</script><b>&\"\n"));
    ASSERT_TRUE(s.WaitFor("probe.events.length >= 2", 5s));
    EXPECT_EQ(s.Value("return probe.events;"),
              json::parse(R"([{"name":"sidecar-port","payload":4242},{"name":"note","payload":"</script><b>&\"\n"}])"));

    // event.emit from the page comes back to the page, its only listener.
    EXPECT_TRUE(Call(s, "event.emit", R"({"event": "echo", "payload": {"a": [1, 2]}})").at("ok").as_bool());
    // The first two events are still in the list, so the echo is the third, at index 2.
    ASSERT_TRUE(s.WaitFor("probe.events.length >= 3", 5s));
    EXPECT_EQ(s.Value("return probe.events[2];"), json::parse(R"({"name":"echo","payload":{"a":[1,2]}})"));
  });
}

TEST(Window, OpensCentredAtItsSizeAndKeepsItsMinimumAndZoom) {
  RunWindow({.withShell = false}, [](Session& s) {
    int w = 0, h = 0, x = 0, y = 0;
    gtk_window_get_size(s.window, &w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 800);
    GdkRectangle screen;
    gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &screen);
    gtk_window_get_position(s.window, &x, &y);
    // On a screen 1920 wide starting at 0, x should be (1920 - 1280) / 2 = 320. Two pixels either
    // way are allowed.
    EXPECT_NEAR(x, screen.x + (screen.width - w) / 2, 2);
    EXPECT_NEAR(y, screen.y + (screen.height - h) / 2, 2);

    // Below the minimum in both directions, so the window must stop at 1024 by 768 or more. The
    // resize is applied through the main loop, hence the pumping before the size is read again.
    gtk_window_resize(s.window, 640, 480);
    s.Pump(200ms);
    gtk_window_get_size(s.window, &w, &h);
    EXPECT_GE(w, 1024);
    EXPECT_GE(h, 768);

    GList* icons = gtk_window_get_icon_list(s.window);
    ASSERT_NE(icons, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(GDK_PIXBUF(icons->data)), 32);
    // Frees only the list: the icons in it still belong to the window.
    g_list_free(icons);

    // The zoom is set from outside the page and must be back at 1.0 once the main loop has run.
    webkit_web_view_set_zoom_level(s.view, 2.0);
    s.Pump(50ms);
    EXPECT_EQ(webkit_web_view_get_zoom_level(s.view), 1.0);
  });
}

// Uses the builder directly instead of RunWindow, because the run must end in its set-up, before
// there is a session to test.
TEST(App, AFailedSetUpEndsTheRunWithStatus101) {
  framework::Builder builder;
  builder.Setup([](framework::AppHandle) -> std::expected<void, std::string> { return std::unexpected("no luck"); });
  auto app = builder.Build(config::app_context(config::FixtureAssets()));
  ASSERT_TRUE(app.has_value()) << app.error();
  bool exitEvent = false;
  EXPECT_EQ(app->Run([&](framework::AppHandle, const framework::RunEvent& e) {
    // `|=` keeps the flag set once an Exit event has been seen, whatever events follow.
    exitEvent |= e.kind == framework::RunEventKind::Exit;
  }),
            101);
  // A failed set-up returns its status without sending the Exit event, so handlers of that event
  // do not run in this case.
  EXPECT_FALSE(exitEvent);
}

}  // namespace
}  // namespace veltra::window_test
