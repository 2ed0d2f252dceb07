#include "desktop/config/app_context.h"

#include <string>

#include "desktop/config/embedded_assets.h"
#include "desktop/config/permissions.h"

namespace veltra::config {

framework::Context app_context(const framework::AssetStore& assets) {
  const std::string host(kGameHost);
  framework::Context c;
  c.identity = {
      .identifier = "com.veltra.factory",
      .productName = "Veltrafab",
      .version = "0.1.2",
      .packageName = "veltra-factory",
      .authors = "you",
      .description = "A factory game drawn as a flowchart: buildings are nodes, conveyors are edges",
  };
  c.windows.push_back({
      .label = "main",
      .page = "index.html",
      .title = "Veltrafab - Draw your factory as a flowchart",
      .width = 1280,
      .height = 800,
      .minWidth = 1024,
      .minHeight = 768,
  });
  c.security.contentSecurityPolicy =
      "default-src 'self' 'unsafe-inline' asset: https://asset.localhost http://asset.localhost; "
      // WebSockets to the local server and to the makers' host only: the
      // scheme sources ws: and wss: would admit HTTP and HTTPS requests to
      // every host. asset: because our file-asset URLs are asset://localhost/...
      // and the page fetches its media from them.
      "connect-src 'self' ws://localhost:* wss://" + host +
      " http://localhost:* asset: https://asset.localhost http://asset.localhost https://" + host + "; "
      // blob: as well: video and sound are fetched from asset: URLs and played
      // from object URLs, since the web view's media player loads no custom scheme.
      "media-src 'self' asset: https://asset.localhost http://asset.localhost blob:; "
      "img-src 'self' asset: https://asset.localhost http://asset.localhost data:";
  c.security.assetScope = {"$RESOURCE/**"};
  c.build = {.devUrl = std::string(kDevUrl), .frontendDist = "../../web-ui/dist"};
  c.packaging = {
      .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                "icons/icon.ico"},
      .externalBin = {"binaries/veltra-client"},
  };
  c.defaultWindowIcon = {.width = 32, .height = 32, .rgba = DefaultWindowIconRgba()};
  c.permissions = {
      .window = "main",
      .defaultCommands = DefaultPermissionCommands(),
      .addedCommands = AddedPermissionCommands(),
  };
  c.gameHost = host;
  c.assets = &assets;
  return c;
}

}  // namespace veltra::config
