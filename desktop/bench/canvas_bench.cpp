// The production-flow canvas of a large saved factory in the real window
// (WebKitGTK; run under a display, e.g. xvfb-run). The game root is the folder
// of this program, with veltra-client beside it and resources/ holding the
// game data of the synthetic world; HOME holds a save of that world
// (scripts/bench-web lays both out). The page probe (web-ui/bench/pageProbe.js)
// is added as a user script, so the figures come from the same page code as
// in Chromium: the main menu, a click on 继续游戏, the time to the first
// building on screen; then, through the page's own socket handlers, a 4003
// push touching every building and the full sync after one building was
// added, each beside JSON.parse of the same message.
//   desktop_canvas_bench PROBE_JS RESULT_JSON [SCREENSHOT_PNG]
// Writes the figures as one JSON object (times in ms) to RESULT_JSON; the
// shell's log goes to the standard streams.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "desktop/bench/shell_app.h"
#include "desktop/src/app/sidecar.h"
#include "desktop/src/framework/runtime.h"

namespace {

using namespace veltra;

constexpr int kRounds = 3;

// Runs in the page once the probe is there: menu, 继续游戏, the world, the figures.
constexpr const char* kMeasure = R"js(
const p = window.__benchProbe
const continueButton = () => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '继续游戏')
for (const end = performance.now() + 60000; !continueButton(); ) {
  if (performance.now() > end) throw new Error('no 继续游戏 on the main menu')
  await new Promise((r) => setTimeout(r, 50))
}
continueButton().click()
const shown = await p.firstBuilding()
const toWorld = shown - p.continuedAt
const t0 = performance.now()
JSON.parse(p.lastSync)
const syncParse = performance.now() - t0
// as the player bench does: the world ticks a while before the figures
await new Promise((r) => setTimeout(r, 2000))
const { push, add } = await p.pushAndAdd(rounds)
return JSON.stringify({ toWorld, syncParse, push, add, buildings: JSON.parse(p.lastSync).payload.buildings.length })
)js";

struct Bench {
  std::string probe;
  std::string result;
  std::string screenshot;
  std::optional<framework::AppHandle> handle;  // once the application runs
  int code = 1;
};

void Snapshot(const std::string& png) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(framework::RunningApp()->window));
  GdkPixbuf* pixels = gdk ? gdk_pixbuf_get_from_window(gdk, 0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk))
                          : nullptr;
  if (!pixels || !gdk_pixbuf_save(pixels, png.c_str(), "png", nullptr, nullptr))
    std::fprintf(stderr, "canvas_bench: no screenshot %s\n", png.c_str());
  if (pixels) g_object_unref(pixels);
}

void Measured(GObject* source, GAsyncResult* res, gpointer data) {
  auto* bench = static_cast<Bench*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
  if (!value) {
    std::fprintf(stderr, "canvas_bench: %s\n", error ? error->message : "the page's script failed");
    if (error) g_error_free(error);
  } else {
    char* text = jsc_value_to_string(value);
    std::ofstream out(bench->result);
    out << text << '\n';
    g_free(text);
    g_object_unref(value);
    if (out.flush()) bench->code = 0;
    else std::fprintf(stderr, "canvas_bench: cannot write %s\n", bench->result.c_str());
  }
  if (!bench->screenshot.empty()) Snapshot(bench->screenshot);
  bench->handle->Exit(bench->code);
}

// Waits for the page with the probe in it, then measures.
gboolean Poll(gpointer data) {
  auto* bench = static_cast<Bench*>(data);
  webkit_web_view_call_async_javascript_function(
      framework::RunningApp()->view, "return location.protocol === 'veltra:' && !!window.__benchProbe;", -1, nullptr,
      nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer d) {
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, nullptr);
        const bool ready = v && jsc_value_is_boolean(v) && jsc_value_to_boolean(v);
        if (v) g_object_unref(v);
        if (!ready) {
          g_timeout_add(100, Poll, d);
          return;
        }
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&args, "{sv}", "rounds", g_variant_new_int32(kRounds));
        webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(source), kMeasure, -1,
                                                       g_variant_builder_end(&args), nullptr, nullptr, nullptr, Measured,
                                                       d);
      },
      bench);
  return G_SOURCE_REMOVE;
}

std::string ReadFile(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: desktop_canvas_bench PROBE_JS RESULT_JSON [SCREENSHOT_PNG]\n");
    return 2;
  }
  Bench bench{ReadFile(argv[1]), argv[2], argc == 4 ? argv[3] : ""};
  if (bench.probe.empty()) {
    std::fprintf(stderr, "canvas_bench: cannot read %s\n", argv[1]);
    return 2;
  }
  auto state = std::make_shared<app::ShellState>();
  auto built = bench::BuildShellApp(state);
  if (!built) {
    std::fprintf(stderr, "canvas_bench: %s\n", built.error().c_str());
    return 1;
  }
  built->Run([&](framework::AppHandle handle, const framework::RunEvent& event) {
    app::on_run_event(handle, event, *state);
    if (event.kind != framework::RunEventKind::Ready) return;
    // Ready comes before the page loads: the probe is in place for its first script.
    WebKitUserScript* script =
        webkit_user_script_new(bench.probe.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(framework::RunningApp()->content, script);
    webkit_user_script_unref(script);
    bench.handle = handle;
    g_timeout_add(100, Poll, &bench);
  });
  return bench.code;
}
