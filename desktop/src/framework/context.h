#pragma once
// The application context the framework is built from: identity, the one
// window, the security settings, the permission set and the asset store.
// Every value is a constant of the program (desktop/config builds it).

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltra::framework {

// One embedded page file, Brotli-compressed, keyed by its URL path ("/index.html").
struct AssetFile {
  std::string_view path;
  std::span<const unsigned char> brotli;
  std::size_t decoded_size = 0;
};

// Files sorted by path; digests in the policy's form "'sha256-<base64>'",
// one for each script file.
struct AssetStore {
  std::span<const AssetFile> files;
  std::span<const std::string_view> script_digests;
};

struct Identity {
  std::string identifier;    // names the per-user data folder
  std::string product_name;  // display name
  std::string version;
  std::string package_name;
  std::string authors;
  std::string description;
};

struct WindowConfig {
  std::string label;
  std::string page;  // path in the asset store
  std::string title;
  int width = 0, height = 0;          // initial inner size
  int min_width = 0, min_height = 0;  // minimum inner size
  bool centered = true;
  bool resizable = true;
  bool fullscreen = false;
  bool zoom_hotkeys = false;
};

struct Security {
  std::string content_security_policy;  // the directives, without the script digests
  bool asset_protocol = true;
  std::vector<std::string> asset_scope;  // "$RESOURCE/**"; the shell adds its effective folder
};

struct BuildSettings {
  std::string dev_url;       // loaded instead of the store in development builds
  std::string frontend_dist; // where the built pages came from, relative to desktop/config
};

struct Packaging {
  std::vector<std::string> icons;
  std::vector<std::string> external_bin;
};

struct Icon {
  int width = 0, height = 0;
  std::span<const unsigned char> rgba;  // width * height * 4 bytes
};

// The framework commands window `window` may call, written "component.command".
struct PermissionSet {
  std::string window;
  std::span<const std::string_view> default_commands;
  std::span<const std::string_view> added_commands;
};

struct Context {
  Identity identity;
  std::vector<WindowConfig> windows;
  Security security;
  BuildSettings build;
  Packaging packaging;
  Icon default_window_icon;
  PermissionSet permissions;
  std::string game_host;  // the makers' host: the policy admits https:// to it
  const AssetStore* assets = nullptr;
};

}  // namespace veltra::framework
