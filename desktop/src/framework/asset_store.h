#pragma once
// Answers of the page scheme from the embedded asset store.

#include <string>
#include <string_view>

#include "common/error.h"
#include "desktop/src/framework/context.h"

namespace veltra::framework {

// The file for a requested URL path: the path itself (empty means
// index.html), then the path + ".html", the path + "/index.html", and last
// index.html itself, so no path of the page's origin goes unanswered.
// Null only when the store lacks index.html as well.
const AssetFile* FindPage(const AssetStore& store, std::string_view urlPath);

// The file's decoded bytes.
Result<std::string> DecodeAsset(const AssetFile& file);

// Content type by the file name's extension.
std::string_view ContentType(std::string_view path);

// The context's policy with a script-src directive that admits the page's
// own scripts and the store's script digests, and no inline script.
std::string PagePolicy(const Context& context);

}  // namespace veltra::framework
