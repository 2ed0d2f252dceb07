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
  std::span<const std::string_view> scriptDigests;
};

struct Identity {
  std::string identifier;    // names the per-user data folder
  std::string productName;   // display name
  std::string version;
  std::string packageName;
  std::string authors;
  std::string description;
};

struct WindowConfig {
  std::string label;
  std::string page;  // path in the asset store
  std::string title;
  int width = 0, height = 0;          // initial inner size
  int minWidth = 0, minHeight = 0;    // minimum inner size
  bool centered = true;
  bool resizable = true;
  bool fullscreen = false;
  bool zoomHotkeys = false;
};

struct Security {
  std::string contentSecurityPolicy;    // the directives, without the script digests
  bool assetProtocol = true;
  std::vector<std::string> assetScope;   // "$RESOURCE/**"; the shell adds its effective folder
};

struct BuildSettings {
  std::string devUrl;        // loaded instead of the store in development builds
  std::string frontendDist; // where the built pages came from, relative to desktop/config
};

struct Packaging {
  std::vector<std::string> icons;
  std::vector<std::string> externalBin;
};

struct Icon {
  int width = 0, height = 0;
  std::span<const unsigned char> rgba;  // width * height * 4 bytes
};

// The framework commands window `window` may call, written "component.command".
struct PermissionSet {
  std::string window;
  std::span<const std::string_view> defaultCommands;
  std::span<const std::string_view> addedCommands;
};

struct Context {
  Identity identity;
  std::vector<WindowConfig> windows;
  Security security;
  BuildSettings build;
  Packaging packaging;
  Icon defaultWindowIcon;
  PermissionSet permissions;
  std::string gameHost;   // the makers' host: the policy admits https:// to it
  const AssetStore* assets = nullptr;
};

}  // namespace veltra::framework
