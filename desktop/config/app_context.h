#pragma once
// The compiled application context of Veltrafab: every value is a constant;
// nothing is read at run time.

#include <string_view>

#include "desktop/src/framework/context.h"

namespace veltra::config {

// The makers' game host; the page's policy admits HTTPS to it (the update
// manifest lies there too).
inline constexpr std::string_view kGameHost = "veltrafab.example.com";

// The development server that development builds load instead of the store.
inline constexpr std::string_view kDevUrl = "http://localhost:5188";

framework::Context app_context(const framework::AssetStore& assets);

}  // namespace veltra::config
