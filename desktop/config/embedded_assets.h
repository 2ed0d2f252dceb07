#pragma once
// Tables generated at build time by asset_table_gen: the built web interface
// and the default window icon.

#include <span>

#include "desktop/src/framework/context.h"

namespace veltra::config {

// The pages of web-ui/dist.
const framework::AssetStore& EmbeddedAssets();

// icons/32x32.png decoded: 32 x 32 pixels of 8-bit RGBA (4,096 bytes).
std::span<const unsigned char> DefaultWindowIconRgba();

}  // namespace veltra::config
