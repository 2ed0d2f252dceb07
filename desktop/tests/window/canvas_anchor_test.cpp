// The production-flow canvas in the real window: WebKit must hand a press on
// a node's anchor to the anchor, not to the node's HTML content, or the player
// drags the node instead of drawing a conveyor. The pointer is driven through
// GDK, so WebKit does its own hit testing. A screenshot of the drawn conveyor
// is kept beside the test program (canvas-conveyor.png).

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "desktop/config/embedded_assets.h"
#include "desktop/tests/window/support/harness.h"

namespace veltra::window_test {
namespace {

namespace json = boost::json;

struct Point {
  double x = 0, y = 0;
};

Point PointOf(const json::value& v) {
  const json::object& o = v.as_object();
  return {o.at("x").to_number<double>(), o.at("y").to_number<double>()};
}

// A pointer event on the web view at page coordinates (the page is not zoomed).
void SendPointer(Session& s, GdkEventType type, Point at, bool held) {
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(s.view));
  int ox = 0, oy = 0;
  gdk_window_get_origin(target, &ox, &oy);
  GdkEvent* e = gdk_event_new(type);
  // Motion and button events share these fields under their own types.
  auto fill = [&](auto& ev) {
    ev.window = GDK_WINDOW(g_object_ref(target));
    ev.send_event = TRUE;
    ev.time = GDK_CURRENT_TIME;
    ev.x = at.x, ev.y = at.y, ev.x_root = ox + at.x, ev.y_root = oy + at.y;
    ev.state = static_cast<guint>(held ? GDK_BUTTON1_MASK : 0);
  };
  if (type == GDK_MOTION_NOTIFY) {
    fill(e->motion);
  } else {
    fill(e->button);
    e->button.button = 1;
  }
  gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(target))));
  gtk_main_do_event(e);
  gdk_event_free(e);
  s.Pump(20ms);
}

// Press, move in steps as a hand does, release.
void Drag(Session& s, Point from, Point to) {
  SendPointer(s, GDK_MOTION_NOTIFY, from, false);
  SendPointer(s, GDK_BUTTON_PRESS, from, false);
  for (int i = 1; i <= 10; ++i) {
    SendPointer(s, GDK_MOTION_NOTIFY, {from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10}, true);
  }
  SendPointer(s, GDK_BUTTON_RELEASE, to, true);
}

// What the page draws, as WebKit renders it: unlike the display's pixels this
// holds when another test's window covers this one.
bool PageSnapshot(Session& s, const fs::path& png) {
  struct Pending {
    bool done = false;
    bool saved = false;
    std::string path;
  };
  auto* pending = new Pending{.path = png.string()};
  webkit_web_view_get_snapshot(
      s.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* view, GAsyncResult* res, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        if (cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), res, nullptr)) {
          p->saved = cairo_surface_write_to_png(surface, p->path.c_str()) == CAIRO_STATUS_SUCCESS;
          cairo_surface_destroy(surface);
        }
        p->done = true;
      },
      pending);
  for (int i = 0; i < 500 && !pending->done; ++i) s.Pump(10ms);
  const bool saved = pending->saved;
  if (pending->done) delete pending;  // else left for the late callback to write to
  return saved;
}

// Clicks the innermost shown element with exactly that text, once there is one.
void ClickText(Session& s, std::string_view text) {
  ASSERT_TRUE(s.WaitFor(fmt::format(R"((() => {{
      const hit = [...document.querySelectorAll('button, div, span, a')]
        .filter((e) => e.offsetParent && e.textContent.trim() === '{}').pop();
      hit?.click();
      return hit !== undefined;
    }})())",
                                    text)))
      << text << " not on " << json::serialize(s.Value("return location.href + ' ' + document.body.innerText;"));
}

// Centre of a node's first anchor of a kind, the node found by its title.
std::string AnchorCentre(std::string_view title, std::string_view kind) {
  return fmt::format(R"(
    const node = [...document.querySelectorAll('g.lf-node-content')]
      .find((g) => g.querySelector('.row-node-header')?.textContent === '{}');
    const r = node.querySelector('rect.{}-anchor').getBoundingClientRect();
    return {{ x: r.x + r.width / 2, y: r.y + r.height / 2 }};)",
                     title, kind);
}

TEST(CanvasAnchors, APressOnAnAnchorDrawsAConveyorAndTheNodeStillDrags) {
  RunWindow({.assets = &config::EmbeddedAssets()}, [](Session& s) {
    // Keeps the page's game socket and what it receives, as soon as it sends.
    s.Value(R"(
      window.__sent = []; window.__received = [];
      const send = WebSocket.prototype.send;
      WebSocket.prototype.send = function (data) {
        if (window.__gameSocket !== this) {
          window.__gameSocket = this;
          this.addEventListener('message', (e) => window.__received.push(JSON.parse(e.data)));
        }
        window.__sent.push(JSON.parse(data));
        return send.call(this, data);
      };)");
    ClickText(s, "单人游戏");
    ClickText(s, "创建游戏");
    // The first scenario, 沙盒模式, chosen once the list is in.
    ASSERT_TRUE(s.WaitFor("document.querySelector('.menu-detail-text')"));
    ClickText(s, "下一步");
    ASSERT_TRUE(s.WaitFor("document.querySelector('.lf-canvas-overlay') && window.__gameSocket", 40s))
        << json::serialize(s.Value("return [location.href, window.__sent.map((m) => m.msgId), document.body.innerText];"));
    s.Value(R"(
      const create = (buildingId, type, x, y) => window.__gameSocket.send(JSON.stringify(
        { msgId: 2001, seq: 0, timestamp: Date.now(), payload: { type, buildingId, position: { x, y } } }));
      create('source_iron_ore', 'PRODUCER', 200, 200);
      create('仓库', 'WAREHOUSE', 550, 260);)");
    ASSERT_TRUE(s.WaitFor("document.querySelectorAll('.lf-canvas-overlay foreignObject').length === 2 && "
                          "document.querySelectorAll('rect.output-anchor').length >= 2"));
    s.Pump(300ms);  // the redraw after the sync

    const Point out = PointOf(s.Value(AnchorCentre("铁矿源", "output")));
    const Point in = PointOf(s.Value(AnchorCentre("沙盒仓库", "input")));
    // What WebKit hit-tests at each anchor's centre.
    EXPECT_EQ(s.Value(fmt::format("return [document.elementFromPoint({}, {}).getAttribute('class'), "
                                  "document.elementFromPoint({}, {}).getAttribute('class')];",
                                  out.x, out.y, in.x, in.y)),
              json::parse(R"(["custom-anchor output-anchor", "custom-anchor input-anchor"])"));

    Drag(s, out, in);
    ASSERT_TRUE(s.WaitFor("window.__received.some((m) => m.msgId === 3002)"))
        << json::serialize(s.Value("return window.__sent.map((m) => m.msgId);"));
    EXPECT_EQ(s.Value("return window.__received.find((m) => m.msgId === 3002).payload.code;"), json::value(0));
    EXPECT_EQ(s.Value("return window.__sent.filter((m) => m.msgId === 3001).length;"), json::value(1));
    ASSERT_TRUE(s.WaitFor("document.querySelectorAll('.lf-edge').length === 1"));
    // The source node stayed where it was.
    const Point after = PointOf(s.Value(AnchorCentre("铁矿源", "output")));
    EXPECT_LT(std::hypot(after.x - out.x, after.y - out.y), 1.0);
    s.Pump(300ms);
    EXPECT_TRUE(PageSnapshot(s, ProgramDir() / "canvas-conveyor.png"));

    // A press on the node's header still drags the node.
    Drag(s, {in.x + 80, in.y - 30}, {in.x + 80, in.y + 90});
    ASSERT_TRUE(s.WaitFor(fmt::format("(() => {{ {} }})().y > {}", AnchorCentre("沙盒仓库", "input"), in.y + 100)))
        << json::serialize(s.Value(AnchorCentre("沙盒仓库", "input")));
  });
}

}  // namespace
}  // namespace veltra::window_test
