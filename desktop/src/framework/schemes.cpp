// The page scheme (veltra://localhost/, from the asset store, with the
// policy) and the file-asset scheme (asset://localhost/<encoded path>, files
// inside the scope, with Range and the page's origin admitted).

#include <fmt/format.h>
#include <gio/gio.h>

#include <cstdio>
#include <string>

#include "desktop/src/framework/asset_store.h"
#include "desktop/src/framework/logger.h"
#include "desktop/src/framework/runtime.h"

namespace veltra::framework {
namespace {

// The error is only lent to WebKit for the call, so it is freed here. `code` must be a G_IO_ERROR
// value, because the domain is fixed to that one.
void FinishError(WebKitURISchemeRequest* request, int code, const std::string& text) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Answers with a status and headers; takes `stream` and `headers`.
void FinishStream(WebKitURISchemeRequest* request, GInputStream* stream, std::uint64_t length, int status,
                  SoupMessageHeaders* headers) {
  // The response takes its own reference to the stream, which is why the caller's reference can be
  // dropped at the end, even though WebKit may still be reading.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  const char* type = soup_message_headers_get_one(headers, "Content-Type");
  // The type is copied out now because `type` points into `headers`, which the response takes over
  // below. Parameters are cut off: "text/html; charset=utf-8" becomes "text/html", and a type
  // without a semicolon stays whole.
  const std::string mime = type ? std::string(type).substr(0, std::string_view(type).find(';')) : "";
  // The headers replace a content type set before them, so the type comes after.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  if (!mime.empty()) webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Answers with a status and headers; takes `body` and `headers`.
void Finish(WebKitURISchemeRequest* request, GBytes* body, int status, SoupMessageHeaders* headers) {
  // The memory stream holds its own reference to the bytes, so releasing `body` afterwards leaves
  // the data alive until the stream is gone.
  FinishStream(request, g_memory_input_stream_new_from_bytes(body), g_bytes_get_size(body), status, headers);
  g_bytes_unref(body);
}

// The caller owns the result and must either hand it to Finish or FinishStream, or unref it on a
// path that ends in FinishError.
SoupMessageHeaders* NewHeaders(std::string_view contentType) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", std::string(contentType).c_str());
  return headers;
}

void OnPageRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto& app = *static_cast<AppHandle::Impl*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // With no asset store the lookup is skipped, and the request ends in the same not-found error as
  // an unknown page.
  const AssetFile* file = app.context.assets ? FindPage(*app.context.assets, path ? path : "") : nullptr;
  if (!file) {
    FinishError(request, G_IO_ERROR_NOT_FOUND, "the asset store holds no page");
    return;
  }
  // Decoding comes before the headers are made, so this failure path has nothing to release.
  auto body = DecodeAsset(*file);
  if (!body) {
    Log(LogLevel::Error, kLogTarget, body.error().text);
    FinishError(request, G_IO_ERROR_FAILED, body.error().text);
    return;
  }
  // The content type follows the path of the asset that was found, not the path that was
  // requested.
  SoupMessageHeaders* headers = NewHeaders(ContentType(file->path));
  soup_message_headers_replace(headers, "Content-Security-Policy", PagePolicy(app.context).c_str());
  // The text moves to the heap because WebKit may read it after this function returns. The bytes
  // refer to the string's own buffer without a copy, and the free function deletes the string with
  // the last reference. The pointer must be taken after the move, since moving a short string
  // changes its address.
  auto* text = new std::string(std::move(*body));
  GBytes* bytes = g_bytes_new_with_free_func(text->data(), text->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, text);
  Finish(request, bytes, 200, headers);
}

// Returns exactly `length` bytes starting at `offset`, or null. A short read counts as a failure,
// for instance when the file shrank after its size was taken, so a body never disagrees with the
// range announced for it.
GBytes* ReadSlice(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t length) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  std::string* data = new std::string(length, '\0');
  const bool ok = fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 &&
                  std::fread(data->data(), 1, length, f) == length;
  std::fclose(f);
  if (!ok) {
    delete data;
    return nullptr;
  }
  return g_bytes_new_with_free_func(data->data(), data->size(),
                                    [](gpointer p) { delete static_cast<std::string*>(p); }, data);
}

void OnAssetRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto& app = *static_cast<AppHandle::Impl*>(data);
  const char* urlPath = webkit_uri_scheme_request_get_path(request);
  const auto named = AssetPathFromUrlPath(urlPath ? urlPath : "");
  // An unreadable path and a path outside the scope both end up empty here and get the same
  // refusal, before the file system is asked for the size.
  const auto file = named ? app.scope.Resolve(*named) : std::nullopt;
  if (!file) {
    Log(LogLevel::Warn, kLogTarget,
        fmt::format("asset request refused (outside the scope): {}", webkit_uri_scheme_request_get_uri(request)));
    FinishError(request, G_IO_ERROR_PERMISSION_DENIED, "asset outside the allowed scope");
    return;
  }
  std::error_code ec;
  // The error_code overload reports failure without throwing; an exception must not travel up
  // through the C callback.
  const std::uint64_t size = std::filesystem::file_size(*file, ec);
  if (ec) {
    FinishError(request, G_IO_ERROR_FAILED, "read asset: " + ec.message());
    return;
  }
  const char* rangeHeader = nullptr;
  if (SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request)) {
    rangeHeader = soup_message_headers_get_one(in, "Range");
  }
  const RangeRequest range = ParseRange(rangeHeader ? rangeHeader : "", size);
  SoupMessageHeaders* headers = NewHeaders(ContentType(file->filename().string()));
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", PageOrigin(app).c_str());
  soup_message_headers_replace(headers, "Accept-Ranges", "bytes");
  // The page and the asset scheme are different origins, so without this header a script could not
  // read Content-Range from the answer.
  soup_message_headers_replace(headers, "Access-Control-Expose-Headers", "Content-Range, Accept-Ranges");
  if (range.kind == RangeRequest::Kind::Unsatisfiable) {
    soup_message_headers_replace(headers, "Content-Range", fmt::format("bytes */{}", size).c_str());
    Finish(request, g_bytes_new(nullptr, 0), 416, headers);
    return;
  }
  if (range.kind == RangeRequest::Kind::Whole) {
    // Streamed from the file: videos need not sit in memory whole.
    GFile* gfile = g_file_new_for_path(file->c_str());
    GFileInputStream* stream = g_file_read(gfile, nullptr, nullptr);
    g_object_unref(gfile);
    if (!stream) {
      // No Finish function has taken the headers yet, so they must be released here before the
      // request ends in an error.
      soup_message_headers_unref(headers);
      FinishError(request, G_IO_ERROR_FAILED, "read asset: " + file->string());
      return;
    }
    FinishStream(request, G_INPUT_STREAM(stream), size, 200, headers);
    return;
  }
  // Both ends are inclusive, hence the added one: bytes 0 to 499 make 500 bytes, answered as
  // "bytes 0-499/1000" for a file of 1000.
  const std::uint64_t first = range.range.first, length = range.range.last - first + 1;
  GBytes* body = ReadSlice(*file, first, length);
  if (!body) {
    soup_message_headers_unref(headers);
    FinishError(request, G_IO_ERROR_FAILED, "read asset: " + file->string());
    return;
  }
  soup_message_headers_replace(headers, "Content-Range",
                               fmt::format("bytes {}-{}/{}", first, range.range.last, size).c_str());
  Finish(request, body, 206, headers);
}

}  // namespace

// Both schemes are marked secure and CORS-enabled before their handlers are attached. The handlers
// keep the plain address of `app` with no destroy callback, so it must outlive every request of
// this web context.
void RegisterSchemes(AppHandle::Impl& app) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(app.webContext);
  for (const char* scheme : {"veltra", "asset"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  webkit_web_context_register_uri_scheme(app.webContext, "veltra", OnPageRequest, &app, nullptr);
  webkit_web_context_register_uri_scheme(app.webContext, "asset", OnAssetRequest, &app, nullptr);
}

}  // namespace veltra::framework
