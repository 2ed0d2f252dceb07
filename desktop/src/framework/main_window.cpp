/*
 * Builds the GTK window around a WebKit web view, keeps that view on the page's own origin, and
 * takes everything down again. OpenMainWindow creates the parts in the order they depend on each
 * other: data manager, web context, content manager, view, window. LoadPage needs the view and so
 * comes after it. The signal handlers get the Impl as a raw pointer, so it must outlive the
 * window, and they and the open and close functions share its main-loop fields. CloseMainWindow
 * releases the references and clears the pointers.
 */
#include "desktop/src/framework/main_window.h"

#include <fmt/format.h>

#include "common/platform/known_folders.h"
#include "desktop/src/framework/logger.h"

namespace veltra::framework {
namespace {

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<AppHandle::Impl*>(data)->BeginExit(0);
  return TRUE;  // the window goes with the application, after the exit event
}

// Keeps the window state in the Impl up to date. The event carries the full set of state bits, so
// each flag is simply overwritten; FALSE lets other handlers see the event too.
gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto& app = *static_cast<AppHandle::Impl*>(data);
  const auto state = event->new_window_state;
  app.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
  app.maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
  app.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
  return FALSE;
}

// Page zoom stays at 100 %: no shortcut or wheel changes it.
void OnZoom(WebKitWebView* view, GParamSpec*, gpointer) {
  // Setting the level raises the same notification again; the comparison ends that second round,
  // because the level is then 1.0.
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

// Links that open a new window go to the system's default application when
// they are web, mail or phone addresses; nothing else opens. The window itself
// never leaves the page's origin: a page from elsewhere would reach the bridge.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  // Only these two decision types are navigation decisions, which the cast below relies on. For
  // others, such as responses, FALSE leaves the choice to WebKit.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view target = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    // Not asked for new-window requests, so even an address on the page's own origin opens no
    // second window.
    if (IsPageUri(*static_cast<AppHandle::Impl*>(data), target)) return FALSE;
    for (std::string_view local : {"about:", "blob:", "data:"}) {
      if (target.starts_with(local)) return FALSE;
    }
  }
  // A request for a new window counts as a click. A navigation that a script starts does not, so
  // it is refused and logged even when its address is a web link.
  const bool clicked = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                       webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  if (clicked && IsExternalLink(target)) {
    OpenExternal(target);
  } else {
    Log(LogLevel::Warn, kLogTarget, fmt::format("navigation refused: {}", target));
  }
  // Ignoring the decision cancels the navigation, and TRUE tells WebKit that it has been dealt
  // with.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  Log(LogLevel::Error, kLogTarget, fmt::format("page load failed: {}: {}", uri ? uri : "", error ? error->message : ""));
  return FALSE;
}

// The caller owns the returned reference. Without a per-user data folder the page still runs, but
// its storage lives in memory and ends with the process.
WebKitWebsiteDataManager* PersistentDataManager(const Context& context) {
  auto local = platform::LocalAppDataDir();
  if (!local) {
    Log(LogLevel::Warn, kLogTarget, "web storage is not kept: " + local.error().text);
    return webkit_website_data_manager_new_ephemeral();
  }
  const auto base = *local / context.identity.identifier;
  const auto data = (base / "webview").string(), cache = (base / "webview-cache").string();
  return WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                  data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
}

void SetIcon(GtkWindow* window, const Icon& icon) {
  // The pixbuf trusts the given dimensions, so the byte count must match them: 32 by 32 needs 4096
  // bytes. The cast comes first so that the product is computed as size_t.
  if (icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4 || icon.rgba.empty()) return;
  // The pixbuf uses the bytes in place, without a copy or a release function, so they must stay
  // valid as long as the icon is in use. A row takes width * 4 bytes.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                               icon.height, icon.width * 4, nullptr, nullptr);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

}  // namespace

std::expected<void, std::string> OpenMainWindow(AppHandle::Impl& app) {
  // Needs at least one window in the context; only the first is opened.
  const WindowConfig& config = app.context.windows.front();
  WebKitWebsiteDataManager* data = PersistentDataManager(app.context);
  app.webContext = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  RegisterSchemes(app);

  app.content = webkit_user_content_manager_new();
  // Set up on the content manager before the view exists, so the first page loaded already finds
  // the bridge.
  InstallBridge(app);

  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  // The context, content manager and policies can only be given at construction, hence
  // g_object_new with properties instead of setters afterwards.
  app.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.webContext,
                                          "user-content-manager", app.content, "website-policies", policies,
                                          nullptr));
  g_object_unref(policies);
  WebKitSettings* settings = webkit_web_view_get_settings(app.view);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (!config.zoomHotkeys) g_signal_connect(app.view, "notify::zoom-level", G_CALLBACK(OnZoom), nullptr);
  g_signal_connect(app.view, "decide-policy", G_CALLBACK(OnDecidePolicy), &app);
  g_signal_connect(app.view, "load-failed", G_CALLBACK(OnLoadFailed), nullptr);

  app.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // A reference of our own keeps the pointer valid through gtk_widget_destroy until
  // CloseMainWindow drops it.
  g_object_ref_sink(app.window);
  gtk_window_set_title(app.window, config.title.c_str());
  gtk_window_set_default_size(app.window, config.width, config.height);
  GdkGeometry hints{};
  hints.min_width = config.minWidth;
  hints.min_height = config.minHeight;
  gtk_window_set_geometry_hints(app.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(app.window, config.resizable);
  if (config.centered) gtk_window_set_position(app.window, GTK_WIN_POS_CENTER);
  SetIcon(app.window, app.context.defaultWindowIcon);
  // The container takes over the view's floating reference, so app.view is a borrowed pointer that
  // is valid only while the window holds it.
  gtk_container_add(GTK_CONTAINER(app.window), GTK_WIDGET(app.view));
  g_signal_connect(app.window, "delete-event", G_CALLBACK(OnDelete), &app);
  g_signal_connect(app.window, "window-state-event", G_CALLBACK(OnWindowState), &app);
  if (config.fullscreen) gtk_window_fullscreen(app.window);
  gtk_widget_show_all(GTK_WIDGET(app.window));
  gtk_window_present(app.window);
  return {};
}

namespace {

constexpr std::string_view kPageOrigin = "veltra://localhost";

}  // namespace

std::string PageOrigin(const AppHandle::Impl& app) {
#ifdef VELTRA_DEV_SERVER
  return app.context.build.devUrl;
#else
  (void)app;
  return std::string(kPageOrigin);
#endif
}

bool IsPageUri(const AppHandle::Impl& app, std::string_view uri) {
  const std::string origin = PageOrigin(app);
  return uri == origin || (uri.starts_with(origin) && uri.substr(origin.size()).starts_with('/'));
}

void LoadPage(AppHandle::Impl& app) {
#ifdef VELTRA_DEV_SERVER
  const std::string url = app.context.build.devUrl;
#else
  const std::string& page = app.context.windows.front().page;
  const std::string url = std::string(kPageOrigin) + "/" + (page == "index.html" ? std::string() : page);
#endif
  Log(LogLevel::Info, kLogTarget, "loading " + url);
  webkit_web_view_load_uri(app.view, url.c_str());
}

// The checks allow a second call or one after a partial opening. The view is only cleared, not
// released, because it goes with the window.
void CloseMainWindow(AppHandle::Impl& app) {
  if (app.window) {
    gtk_widget_destroy(GTK_WIDGET(app.window));
    g_object_unref(app.window);
  }
  app.window = nullptr;
  app.view = nullptr;
  if (app.content) g_object_unref(app.content);
  app.content = nullptr;
  if (app.webContext) g_object_unref(app.webContext);
  app.webContext = nullptr;
}

}  // namespace veltra::framework
