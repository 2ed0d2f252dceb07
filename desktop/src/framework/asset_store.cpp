/*
 * Serves the page from brotli-compressed files held in memory. A URL path is mapped to a stored
 * file, which is then decompressed into a fresh string on each call; the content type and the
 * security policy are worked out separately from the file name and the context.
 */
#include "desktop/src/framework/asset_store.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace veltra::framework {
namespace {

// Binary search: the store's files must be sorted by path in string_view order, or existing files
// are missed.
const AssetFile* Find(const AssetStore& store, std::string_view key) {
  auto it = std::lower_bound(store.files.begin(), store.files.end(), key,
                             [](const AssetFile& f, std::string_view k) { return f.path < k; });
  return it != store.files.end() && it->path == key ? &*it : nullptr;
}

}  // namespace

const AssetFile* FindPage(const AssetStore& store, std::string_view urlPath) {
  while (urlPath.starts_with('/')) urlPath.remove_prefix(1);
  while (urlPath.ends_with('/')) urlPath.remove_suffix(1);
  const std::string path = urlPath.empty() ? std::string("index.html") : std::string(urlPath);
  // Stored keys begin with a slash. "/docs/" is trimmed to "docs" and tries "/docs", "/docs.html"
  // and "/docs/index.html" before the fallback.
  for (const std::string& key : {"/" + path, "/" + path + ".html", "/" + path + "/index.html"}) {
    if (const AssetFile* f = Find(store, key)) return f;
  }
  return Find(store, "/index.html");
}

Result<std::string> DecodeAsset(const AssetFile& file) {
  std::string out(file.decoded_size, '\0');
  // Goes in as the buffer's capacity and comes back as the number of bytes written.
  std::size_t size = out.size();
  const auto r = BrotliDecoderDecompress(file.brotli.size(), file.brotli.data(), &size,
                                         reinterpret_cast<uint8_t*>(out.data()));
  // Data longer than decoded_size fails in the decoder; shorter data succeeds there and is caught
  // by the size comparison.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || size != file.decoded_size) {
    return Fail("decode asset " + std::string(file.path) + ": corrupt brotli data");
  }
  return out;
}

std::string_view ContentType(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
      {".html", "text/html; charset=utf-8"},  {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},         {".svg", "image/svg+xml"},
      {".png", "image/png"},                 {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},               {".gif", "image/gif"},
      {".webp", "image/webp"},               {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},              {".woff", "font/woff"},
      {".ttf", "font/ttf"},                  {".mp4", "video/mp4"},
      {".webm", "video/webm"},               {".mp3", "audio/mpeg"},
      {".ogg", "audio/ogg"},                 {".wav", "audio/wav"},
      {".txt", "text/plain; charset=utf-8"}, {".wasm", "application/wasm"},
  }};
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  // The dot must come after the last slash, so "/v1.2/readme" has no extension and gets the
  // fallback type.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string ext(path.substr(dot));
    // The table's keys are lower case, so "A.PNG" matches ".png" only after this ASCII folding.
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const auto& [e, type] : kTypes) {
      if (e == ext) return type;
    }
  }
  return "application/octet-stream";
}

std::string PagePolicy(const Context& context) {
  // Browsers honour only the first script-src in a policy, so the context's text must not contain
  // one of its own.
  std::string policy = context.security.contentSecurityPolicy + "; script-src 'self'";
  if (context.assets) {
    for (std::string_view digest : context.assets->scriptDigests) {
      policy += ' ';
      // Appended unchanged, so each digest must already be a complete, quoted source expression.
      policy += digest;
    }
  }
  return policy;
}

}  // namespace veltra::framework
