/*
 * Holds the two lists of framework command names that app_context copies or refers to in the
 * permissions of window "main". Both are compile-time arrays whose length is deduced from their
 * entries, each pinned by a static_assert, and the two functions at the end hand them out as
 * read-only views. Adding or removing a command therefore means changing the list, its assert and
 * the counts given in the header together.
 */
#include "desktop/config/permissions.h"

#include <array>

namespace veltra::config {
namespace {

using namespace std::string_view_literals;

// The default permission of each framework component.
constexpr std::array kDefault = {
    // app: 7
    "app.name"sv, "app.version"sv, "app.identifier"sv, "app.framework_version"sv, "app.bundle_type"sv,
    "app.register_listener"sv, "app.remove_listener"sv,
    // event: 4
    "event.listen"sv, "event.unlisten"sv, "event.emit"sv, "event.emit_to"sv,
    // image: 5
    "image.new"sv, "image.from_bytes"sv, "image.from_path"sv, "image.rgba"sv, "image.size"sv,
    // menu: 22
    "menu.new"sv, "menu.append"sv, "menu.prepend"sv, "menu.insert"sv, "menu.remove"sv, "menu.remove_at"sv,
    "menu.items"sv, "menu.get"sv, "menu.popup"sv, "menu.create_default"sv, "menu.set_as_app_menu"sv,
    "menu.set_as_window_menu"sv, "menu.text"sv, "menu.set_text"sv, "menu.is_enabled"sv, "menu.set_enabled"sv,
    "menu.set_accelerator"sv, "menu.set_as_windows_menu_for_nsapp"sv, "menu.set_as_help_menu_for_nsapp"sv,
    "menu.is_checked"sv, "menu.set_checked"sv, "menu.set_icon"sv,
    // path: 8
    "path.resolve_directory"sv, "path.resolve"sv, "path.normalize"sv, "path.join"sv, "path.dirname"sv,
    "path.basename"sv, "path.extname"sv, "path.is_absolute"sv,
    // resources: 1
    "resources.close"sv,
    // tray: 11
    "tray.new"sv, "tray.get_by_id"sv, "tray.remove_by_id"sv, "tray.set_icon"sv, "tray.set_menu"sv,
    "tray.set_tooltip"sv, "tray.set_title"sv, "tray.set_visible"sv, "tray.set_temp_dir_path"sv,
    "tray.set_icon_as_template"sv, "tray.set_show_menu_on_left_click"sv,
    // webview: 4
    "webview.get_all_webviews"sv, "webview.webview_position"sv, "webview.webview_size"sv,
    "webview.internal_toggle_devtools"sv,
    // window: 25 read-only queries and the internal maximize toggle
    "window.get_all_windows"sv, "window.scale_factor"sv, "window.inner_position"sv, "window.outer_position"sv,
    "window.inner_size"sv, "window.outer_size"sv, "window.is_fullscreen"sv, "window.is_minimized"sv,
    "window.is_maximized"sv, "window.is_focused"sv, "window.is_decorated"sv, "window.is_resizable"sv,
    "window.is_maximizable"sv, "window.is_minimizable"sv, "window.is_closable"sv, "window.is_visible"sv,
    "window.is_enabled"sv, "window.title"sv, "window.current_monitor"sv, "window.primary_monitor"sv,
    "window.monitor_from_point"sv, "window.available_monitors"sv, "window.cursor_position"sv, "window.theme"sv,
    "window.is_always_on_top"sv, "window.internal_toggle_maximize"sv,
};
// The groups add up as 7 + 4 + 5 + 22 + 8 + 1 + 11 + 4 + 26 = 88, the window group being 25
// queries and one toggle. Only the number is checked: a renamed command still compiles.
static_assert(kDefault.size() == 88);

// Kept apart from the defaults because these are the application's own choice.
constexpr std::array kAdded = {
    "window.close"sv, "window.set_fullscreen"sv, "window.set_title"sv, "window.start_dragging"sv,
    // with no scope entries: spawn admits no program
    "shell.open"sv, "shell.spawn"sv, "shell.kill"sv, "shell.stdin_write"sv,
};
// Four window commands and four shell commands.
static_assert(kAdded.size() == 8);

}  // namespace

// The span points into a static array, so it stays valid for the whole run and nothing is copied.
std::span<const std::string_view> DefaultPermissionCommands() { return kDefault; }
std::span<const std::string_view> AddedPermissionCommands() { return kAdded; }

}  // namespace veltra::config
