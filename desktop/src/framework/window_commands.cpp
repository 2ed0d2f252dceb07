// The framework commands of window "main" that this layer implements: the
// window's title, full screen, close and drag, its read-only queries, the
// app queries, events, and the opening of links.

#include <fmt/format.h>

#include <string>

#include "desktop/src/framework/logger.h"
#include "desktop/src/framework/runtime.h"

namespace veltra::framework {
namespace {

namespace json = boost::json;

json::object Size(int w, int h) { return {{"width", w}, {"height", h}}; }
json::object Position(int x, int y) { return {{"x", x}, {"y", y}}; }

std::string ArgError(const Invocation& call, std::string_view name, std::string_view want) {
  return fmt::format("invalid args `{}` for command `{}`: expected {}", name, call.cmd, want);
}

// GDK gives geometry in logical pixels, and the answer is in device pixels: a 1920x1080 area at
// scale 2 is reported as 3840x2160. A null monitor becomes a JSON null, so callers may pass on
// what GDK returned unchecked.
json::value Monitor(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle r;
  gdk_monitor_get_geometry(monitor, &r);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return json::object{{"name", model ? json::value(model) : json::value(nullptr)},
                      {"size", Size(r.width * scale, r.height * scale)},
                      {"position", Position(r.x * scale, r.y * scale)},
                      {"scaleFactor", scale}};
}

// A window that is not yet realized has no GdkWindow, so the primary monitor stands in. That can
// be null too, which Monitor accepts.
GdkMonitor* WindowMonitor(AppHandle::Impl& app) {
  GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(app.window));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(app.window));
  return w ? gdk_display_get_monitor_at_window(display, w) : gdk_display_get_primary_monitor(display);
}

void StartDragging(AppHandle::Impl& app) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(app.window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0, y = 0;
  // The command arrives without a mouse event, so the pointer is asked for its position. GTK
  // expects logical root coordinates here, and they are therefore not multiplied by the scale. The
  // 1 passed below is the left mouse button.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(app.window, 1, x, y, GDK_CURRENT_TIME);
}

// Window queries and operations; false when the command is not one of them.
bool WindowCommand(AppHandle::Impl& app, std::string_view name, const Invocation& call, const Responder& reply) {
  GtkWindow* win = app.window;
  GtkWidget* widget = GTK_WIDGET(win);
  // GTK works in logical pixels while the page is answered in device pixels, so sizes and
  // positions below are multiplied by this factor on the way out and divided by it on the way in.
  const int scale = gtk_widget_get_scale_factor(widget);
  if (name == "set_title") {
    const auto* title = call.args.if_contains("title");
    // The comma expression rejects the call and then returns true: the command was recognized and
    // has had its answer, so the caller must not treat it as unknown. The other argument checks
    // follow the same pattern.
    if (!title || !title->is_string()) return reply.Reject(ArgError(call, "title", "a string")), true;
    gtk_window_set_title(win, std::string(title->get_string()).c_str());
    reply.Resolve(nullptr);
  } else if (name == "set_fullscreen") {
    const auto* on = call.args.if_contains("fullscreen");
    if (!on || !on->is_bool()) return reply.Reject(ArgError(call, "fullscreen", "a boolean")), true;
    on->get_bool() ? gtk_window_fullscreen(win) : gtk_window_unfullscreen(win);
    reply.Resolve(nullptr);
  } else if (name == "close") {
    // The answer is sent before the exit begins, so that it does not depend on anything the exit
    // takes down.
    reply.Resolve(nullptr);
    app.BeginExit(0);
  } else if (name == "start_dragging") {
    StartDragging(app);
    reply.Resolve(nullptr);
  } else if (name == "internal_toggle_maximize") {
    // A window of fixed size is left as it is, and the call still resolves. The direction of the
    // toggle comes from the state kept in `app`.
    if (gtk_window_get_resizable(win)) app.maximized ? gtk_window_unmaximize(win) : gtk_window_maximize(win);
    reply.Resolve(nullptr);
  } else if (name == "title") {
    const char* t = gtk_window_get_title(win);
    reply.Resolve(json::string(t ? t : ""));
  } else if (name == "get_all_windows") {
    // `front()` requires at least one configured window; on an empty list it would be undefined
    // behaviour.
    reply.Resolve(json::array{json::string(app.context.windows.front().label)});
  } else if (name == "scale_factor") {
    reply.Resolve(scale);
  } else if (name == "inner_size") {
    GtkAllocation a;
    // The inner size is that of the web view, not of the window, so anything around the view is
    // left out.
    gtk_widget_get_allocation(GTK_WIDGET(app.view), &a);
    reply.Resolve(Size(a.width * scale, a.height * scale));
  } else if (name == "outer_size") {
    // Before the window is realized there is nothing to measure, and the answer is 0 by 0.
    // Otherwise the frame extents include the window manager's title bar and borders.
    int w = 0, h = 0;
    if (GdkWindow* g = gtk_widget_get_window(widget)) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(g, &frame);
      w = frame.width, h = frame.height;
    }
    reply.Resolve(Size(w * scale, h * scale));
  } else if (name == "inner_position" || name == "outer_position") {
    int x = 0, y = 0;
    if (GdkWindow* g = gtk_widget_get_window(widget)) {
      // The inner position is the origin of the window's own area on the screen, while the outer
      // one is the corner of the frame around it. Both stay at 0, 0 until the window is realized.
      if (name == "inner_position") {
        gdk_window_get_origin(g, &x, &y);
      } else {
        GdkRectangle frame;
        gdk_window_get_frame_extents(g, &frame);
        x = frame.x, y = frame.y;
      }
    }
    reply.Resolve(Position(x * scale, y * scale));
  } else if (name == "is_fullscreen") {
    reply.Resolve(app.fullscreen);
  } else if (name == "is_maximized") {
    reply.Resolve(app.maximized);
  } else if (name == "is_minimized") {
    reply.Resolve(app.minimized);
  } else if (name == "is_focused") {
    reply.Resolve(static_cast<bool>(gtk_window_is_active(win)));
  } else if (name == "is_decorated") {
    reply.Resolve(static_cast<bool>(gtk_window_get_decorated(win)));
  } else if (name == "is_resizable" || name == "is_maximizable") {
    // Maximizing follows resizability, in line with the toggle above, which does nothing for a
    // window of fixed size.
    reply.Resolve(static_cast<bool>(gtk_window_get_resizable(win)));
  } else if (name == "is_minimizable") {
    reply.Resolve(true);
  } else if (name == "is_closable") {
    reply.Resolve(static_cast<bool>(gtk_window_get_deletable(win)));
  } else if (name == "is_visible") {
    reply.Resolve(static_cast<bool>(gtk_widget_get_visible(widget)));
  } else if (name == "is_enabled") {
    reply.Resolve(static_cast<bool>(gtk_widget_get_sensitive(widget)));
  } else if (name == "is_always_on_top") {
    reply.Resolve(false);
  } else if (name == "theme") {
    // `g_object_get` writes a gboolean, which is as wide as an int, through this pointer; a C++
    // bool would be too small for it.
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    reply.Resolve(json::string(dark ? "dark" : "light"));
  } else if (name == "cursor_position") {
    GdkDisplay* display = gtk_widget_get_display(widget);
    int x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), nullptr, &x, &y);
    reply.Resolve(Position(x * scale, y * scale));
  } else if (name == "current_monitor") {
    reply.Resolve(Monitor(WindowMonitor(app)));
  } else if (name == "primary_monitor") {
    reply.Resolve(Monitor(gdk_display_get_primary_monitor(gtk_widget_get_display(widget))));
  } else if (name == "available_monitors") {
    GdkDisplay* display = gtk_widget_get_display(widget);
    json::array list;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      list.push_back(Monitor(gdk_display_get_monitor(display, i)));
    }
    reply.Resolve(std::move(list));
  } else if (name == "monitor_from_point") {
    const auto* x = call.args.if_contains("x");
    const auto* y = call.args.if_contains("y");
    if (!x || !y || !x->is_number() || !y->is_number()) {
      return reply.Reject(ArgError(call, "x, y", "numbers")), true;
    }
    GdkDisplay* display = gtk_widget_get_display(widget);
    // The point comes in device pixels and is brought to the logical pixels of the monitor
    // geometry: x = 3000 at scale 2 becomes 1500, which lies within a monitor that starts at 0 and
    // is 1920 wide.
    const int px = static_cast<int>(x->to_number<double>()) / scale;
    const int py = static_cast<int>(y->to_number<double>()) / scale;
    json::value found = nullptr;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      GdkMonitor* m = gdk_display_get_monitor(display, i);
      GdkRectangle r;
      gdk_monitor_get_geometry(m, &r);
      // The right and bottom edges are exclusive, so x = 1920 belongs to the neighbour of a
      // monitor covering 0 to 1919. The loop does not stop at a match, so the last of several
      // overlapping monitors wins; with no match the answer stays null.
      if (px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height) found = Monitor(m);
    }
    reply.Resolve(std::move(found));
  } else {
    return false;
  }
  return true;
}

bool AppCommand(AppHandle::Impl& app, std::string_view name, const Responder& reply) {
  const Identity& id = app.context.identity;
  if (name == "name") {
    reply.Resolve(json::string(id.productName));
  } else if (name == "version") {
    reply.Resolve(json::string(id.version));
  } else if (name == "identifier") {
    reply.Resolve(json::string(id.identifier));
  } else if (name == "framework_version") {
    // These functions report the WebKitGTK library loaded at run time, which can be newer than the
    // headers used for the build.
    reply.Resolve(json::string(fmt::format("webkitgtk {}.{}.{}", webkit_get_major_version(),
                                           webkit_get_minor_version(), webkit_get_micro_version())));
  } else if (name == "bundle_type") {
    reply.Resolve(nullptr);  // not an installed package
  } else {
    return false;
  }
  return true;
}

// A missing argument and one of another type both give nullopt, so callers answer both with the
// same error. An empty string counts as present.
std::optional<std::string> StringArg(const Invocation& call, std::string_view name) {
  const auto* v = call.args.if_contains(name);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->get_string());
}

// Events from the page go back to the page, its only listener.
bool EventCommand(AppHandle::Impl& app, std::string_view name, const Invocation& call, const Responder& reply) {
  if (name == "listen") {
    if (!StringArg(call, "event")) return reply.Reject(ArgError(call, "event", "a string")), true;
    // Only a fresh number is handed out, and the event name is checked but not stored. That is why
    // `unlisten` has nothing to remove and simply resolves.
    reply.Resolve(app.nextListenerId++);
  } else if (name == "unlisten") {
    reply.Resolve(nullptr);
  } else if (name == "emit" || name == "emit_to") {
    const auto event = StringArg(call, "event");
    if (!event) return reply.Reject(ArgError(call, "event", "a string")), true;
    const auto* payload = call.args.if_contains("payload");
    // The event is emitted before the call resolves, and a missing payload is sent as null.
    // `emit_to` takes the same path, without reading a target.
    app.Handle().Emit(*event, payload ? *payload : json::value(nullptr));
    reply.Resolve(nullptr);
  } else {
    return false;
  }
  return true;
}

bool ShellCommand(std::string_view name, const Invocation& call, const Responder& reply) {
  if (name == "open") {
    const auto target = StringArg(call, "path");
    if (!target) return reply.Reject(ArgError(call, "path", "a string")), true;
    // The check has to happen here because OpenExternal passes on whatever it is given.
    if (!IsExternalLink(*target)) {
      return reply.Reject("shell.open opens only http, https, mailto and tel addresses"), true;
    }
    // A failure to open the link goes to the log only; the page's call resolves either way.
    OpenExternal(*target);
    reply.Resolve(nullptr);
  } else if (name == "spawn") {
    reply.Reject("shell.spawn: no program is in the scope");
  } else if (name == "kill" || name == "stdin_write") {
    reply.Reject(fmt::format("shell.{}: no such child process", name));
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool IsExternalLink(std::string_view uri) {
  for (std::string_view prefix : {"http://", "https://", "mailto:", "tel:"}) {
    if (uri.starts_with(prefix) && uri.size() > prefix.size()) return true;
  }
  return false;
}

void OpenExternal(std::string_view uri) {
  GError* error = nullptr;
  // The view may lack a terminating null, so it is copied into a string for the C call. On failure
  // GLib hands over the error, which is freed after logging.
  if (!g_app_info_launch_default_for_uri(std::string(uri).c_str(), nullptr, &error)) {
    Log(LogLevel::Warn, kLogTarget, fmt::format("cannot open {}: {}", uri, error ? error->message : "unknown"));
    if (error) g_error_free(error);
  }
}

bool RunFrameworkCommand(AppHandle::Impl& app, const Invocation& call, const Responder& reply) {
  const std::string_view cmd = call.cmd;
  const auto dot = cmd.find('.');
  // The name is split at its first dot: "window.set_title" gives "window" and "set_title". Without
  // a dot, npos + 1 wraps to 0 and both parts are the whole text, so a bare "window" reaches
  // WindowCommand and matches nothing there. Both views point into `call.cmd`.
  const std::string_view component = cmd.substr(0, dot), name = cmd.substr(dot + 1);
  if (component == "window") return WindowCommand(app, name, call, reply);
  if (component == "app") return AppCommand(app, name, reply);
  if (component == "event") return EventCommand(app, name, call, reply);
  if (component == "shell") return ShellCommand(name, call, reply);
  // False means that no answer has been given, so the caller still has to answer the call.
  return false;
}

}  // namespace veltra::framework
