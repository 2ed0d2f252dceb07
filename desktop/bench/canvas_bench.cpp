// The production-flow canvas of a large saved factory in the real window
// (WebKitGTK; run under a display, e.g. xvfb-run). The game root is the folder
// of this program, with veltra-client beside it and resources/ holding the
// game data of the synthetic world; HOME holds a save of that world
// (scripts/bench-web lays both out). The page probe (web-ui/bench/pageProbe.js)
// is added as a user script, so the figures come from the same page code as
// in Chromium: the main menu, a click on 继续游戏, the time to the first
// building on screen; then, through the page's own socket handlers, a 4003
// push touching every building and the full sync after one building was
// added, each beside JSON.parse of the same message. Then, with the world
// ticking, as a player meets it: the frames of a pan (pointer drags on the
// blank canvas) and of a zoom (wheel turns), and a building placed through the
// real server (its request sent on the page's socket, the time until the
// full sync that follows has it on screen).
//   desktop_canvas_bench PROBE_JS RESULT_JSON [SCREENSHOT_PNG]
// Writes the figures as one JSON object (times in ms) to RESULT_JSON; the
// shell's log goes to the standard streams. With SCREENSHOT_PNG also a
// picture after each step: the world, then -pan, -zoom and -placed beside it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "desktop/bench/shell_app.h"
#include "desktop/src/app/sidecar.h"
#include "desktop/src/framework/runtime.h"

namespace {

using namespace veltra;

// The push and the add are each the median of this many rounds: on a shared
// machine three let one slow frame decide the figure.
constexpr int kRounds = 7;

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
window.__canvasBench = { toWorld, syncParse, push, add, buildings: JSON.parse(p.lastSync).payload.buildings.length }
return JSON.stringify(window.__canvasBench)
)js";

// What the pan, zoom and placing steps share: the blank point to drag from,
// frame gaps while inputs are made, their quantiles.
constexpr const char* kSteps = R"js(
const pause = (ms) => new Promise((r) => setTimeout(r, ms))
const box = document.querySelector('.canvas-container').getBoundingClientRect()
const blank = () => {
  for (let y = box.y + box.height / 2; y < box.bottom - 20; y += 10)
    for (let x = box.x + 20; x < box.right - 20; x += 10) {
      const el = document.elementFromPoint(x, y)
      if (el && el.closest('.canvas-container') && !el.closest('.lf-node, .lf-edge')) return { x, y }
    }
  throw new Error('no blank canvas in view')
}
const gapsWhile = async (steps) => {
  const stop = window.__benchProbe.frames()
  await steps()
  const t = stop()
  const g = t.slice(1).map((v, i) => v - t[i]).sort((a, b) => a - b)
  return { frames: g.length, p95: g[Math.min(g.length - 1, Math.ceil(0.95 * g.length) - 1)], longest: g[g.length - 1] }
}
const pointer = (type, x, y, target) =>
  (target ?? document.elementFromPoint(x, y) ?? document).dispatchEvent(
    new PointerEvent(type, { clientX: x, clientY: y, bubbles: true, cancelable: true, pointerType: 'mouse', buttons: type === 'pointerup' ? 0 : 1, isPrimary: true }),
  )
const transform = () => document.querySelector('.lf-canvas-overlay > g')?.getAttribute('transform')
)js";

constexpr const char* kPan = R"js(
const start = blank()
const before = transform()
const target = document.elementFromPoint(start.x, start.y)
pointer('pointerdown', start.x, start.y, target)
const pan = await gapsWhile(async () => {
  for (let i = 1; i <= 24; i++) {
    pointer('pointermove', start.x - i * 20, start.y - i * 8, document)
    await pause(33)
  }
})
pointer('pointerup', start.x - 480, start.y - 192, document)
if (transform() === before) throw new Error('the drag did not pan the canvas')
await pause(500)
window.__canvasBench.pan = pan
return JSON.stringify(window.__canvasBench)
)js";

constexpr const char* kZoom = R"js(
const at = blank()
const before = transform()
const zoom = await gapsWhile(async () => {
  for (let i = 0; i < 12; i++) {
    document.elementFromPoint(at.x, at.y).dispatchEvent(new WheelEvent('wheel', { clientX: at.x, clientY: at.y, deltaY: i < 8 ? 100 : -100, bubbles: true, cancelable: true }))
    await pause(66)
  }
})
if (transform() === before) throw new Error('the wheel did not zoom the canvas')
await pause(500)
window.__canvasBench.zoom = zoom
return JSON.stringify(window.__canvasBench)
)js";

// A building of the world's first kind at a blank point in view, placed as the
// canvas places a dropped one: its request on the page's socket, then the
// server's reply and the full sync it asks for go through the page's handlers.
constexpr const char* kPlace = R"js(
const p = window.__benchProbe
const sync = JSON.parse(p.lastSync).payload
const first = sync.buildings[0]
const def = sync.gameConfig.buildings.find((d) => d.id === first.buildingDefId)
const at = blank()
const m = /matrix\(([^)]+)\)/.exec(transform()).slice(1)[0].split(',').map(Number)
const container = document.querySelector('.canvas-container').getBoundingClientRect()
const position = { x: (at.x - container.x - m[4]) / m[0], y: (at.y - container.y - m[5]) / m[3] }
const count = () => document.querySelectorAll('.lf-node').length
const nodesBefore = count()
const syncBefore = p.syncAt
const t0 = performance.now()
let placed = null
const gaps = await gapsWhile(async () => {
  p.socket.send(JSON.stringify({ msgId: 2001, seq: 900001, timestamp: Date.now(), payload: { type: def.type, buildingId: def.id, position } }))
  for (const end = t0 + 20000; performance.now() < end; ) {
    await new Promise((r) => requestAnimationFrame(r))
    if (p.syncAt !== syncBefore && count() > nodesBefore) {
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)))
      placed = performance.now() - t0
      break
    }
  }
  await pause(300)
})
window.__canvasBench.placed = { ms: placed, frames: gaps, buildings: JSON.parse(p.lastSync).payload.buildings.length }
return JSON.stringify(window.__canvasBench)
)js";

struct Step {
  const char* script;
  const char* shotSuffix;  // beside SCREENSHOT_PNG, after the step
};
const Step kStepList[] = {{kMeasure, ""}, {kPan, "-pan"}, {kZoom, "-zoom"}, {kPlace, "-placed"}};

struct Bench {
  std::string probe;
  std::string result;
  std::string screenshot;
  std::optional<framework::AppHandle> handle;  // once the application runs
  std::size_t step = 0;
  std::string last;  // the figures so far, as the last step returned them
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

// Beside the screenshot's name: "shot.png" and "-pan" give "shot-pan.png".
std::string ShotPath(const std::string& png, const char* suffix) {
  const auto dot = png.rfind('.');
  return dot == std::string::npos ? png + suffix : png.substr(0, dot) + suffix + png.substr(dot);
}

void Finish(Bench* bench) {
  std::ofstream out(bench->result);
  out << bench->last << '\n';
  if (out.flush()) bench->code = 0;
  else std::fprintf(stderr, "canvas_bench: cannot write %s\n", bench->result.c_str());
  bench->handle->Exit(bench->code);
}

void RunStep(WebKitWebView* view, Bench* bench);

void Measured(GObject* source, GAsyncResult* res, gpointer data) {
  auto* bench = static_cast<Bench*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
  const Step& step = kStepList[bench->step];
  if (!value) {
    std::fprintf(stderr, "canvas_bench: step %zu: %s\n", bench->step, error ? error->message : "the page's script failed");
    if (error) g_error_free(error);
    // the first step's figures are the ones the table needs; later steps only add to them
    if (bench->step == 0) {
      bench->handle->Exit(1);
      return;
    }
    Finish(bench);
    return;
  }
  char* text = jsc_value_to_string(value);
  bench->last = text;
  g_free(text);
  g_object_unref(value);
  if (!bench->screenshot.empty()) Snapshot(ShotPath(bench->screenshot, step.shotSuffix));
  if (++bench->step == std::size(kStepList)) {
    Finish(bench);
    return;
  }
  RunStep(WEBKIT_WEB_VIEW(source), bench);
}

void RunStep(WebKitWebView* view, Bench* bench) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "rounds", g_variant_new_int32(kRounds));
  const Step& step = kStepList[bench->step];
  const std::string script = bench->step == 0 ? std::string(step.script) : std::string(kSteps) + step.script;
  webkit_web_view_call_async_javascript_function(view, script.c_str(), -1, g_variant_builder_end(&args), nullptr,
                                                 nullptr, nullptr, Measured, bench);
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
        RunStep(WEBKIT_WEB_VIEW(source), static_cast<Bench*>(d));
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
    // The page's console goes to the bench's log, for a run that stops short.
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(framework::RunningApp()->view), TRUE);
    bench.handle = handle;
    g_timeout_add(100, Poll, &bench);
  });
  return bench.code;
}
