#include "desktop/src/commands/fetch_url.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <boost/json/stream_parser.hpp>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "desktop/src/app/log.h"
#include "desktop/src/app/text.h"

namespace veltra::commands {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

struct Transfer {
  CURL* curl;
  std::size_t maxBody;
  std::string body;
  bool receiving = false;  // the final response's header is complete: its body is being read
  bool tooLarge = false;
  long errorStatus = 0;    // a status of 400 or more stopped the transfer
};

// Called once per header line; the empty line ends a response's header.
std::size_t OnHeader(char*, std::size_t, std::size_t size, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  if (size > 2) return size;
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) {
    t.errorStatus = status;
    return 0;  // the body of an error response is not wanted
  }
  // Interim (1xx) and redirect (3xx) responses are followed by the real one.
  if (status >= 200 && status < 300) t.receiving = true;
  return size;
}

std::size_t OnBody(char* data, std::size_t, std::size_t size, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  if (size > t.maxBody - t.body.size()) {
    t.tooLarge = true;
    return 0;
  }
  t.body.append(data, size);
  return size;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

std::string EffectiveUrl(CURL* curl, const std::string& fallback) {
  char* url = nullptr;
  curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url);
  return url ? url : fallback;
}

// "message at line L column C": the 1-based line of byte `offset` and its
// 1-based column in bytes (at the end of the text, the bytes on the last line).
std::string DescribeJsonError(std::string_view message, std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  std::size_t line = 1;
  for (char c : before) line += c == '\n';
  const std::size_t lastBreak = before.rfind('\n');
  const std::size_t lineStart = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
  const std::size_t column = offset - lineStart + (offset < text.size() ? 1 : 0);
  return fmt::format("{} at line {} column {}", message, line, column);
}

Answer ParseJson(const std::string& text) {
  boost::json::parse_options options;
  options.max_depth = 128;
  boost::json::stream_parser parser({}, options);
  boost::system::error_code ec;
  const std::size_t used = parser.write_some(text.data(), text.size(), ec);
  if (!ec && used < text.size()) ec = boost::json::error::extra_data;
  if (!ec) parser.finish(ec);
  if (!ec) return parser.release();
  return std::unexpected("invalid JSON: " + DescribeJsonError(ec.message(), text, used) +
                         " | body preview: " + std::string(app::PrefixOnCharBoundary(text, 200)));
}

}  // namespace

Answer FetchJson(const std::string& url, const FetchLimits& limits) {
  static std::once_flag curlReady;
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return std::unexpected(std::string("request failed: cannot start an HTTP client"));
  CURL* curl = handle.get();
  Transfer transfer{curl, limits.maxBody};
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Only the web: a page must not read local files or talk other protocols
  // through this command, neither directly nor by a redirect.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.maxRedirects);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connectTimeout.count()));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stallTimeout.count()));
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

  const CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (transfer.errorStatus != 0 || (rc == CURLE_OK && status >= 400))
    return std::unexpected(fmt::format("request failed: HTTP status {} for url ({})",
                                       transfer.errorStatus != 0 ? transfer.errorStatus : status,
                                       EffectiveUrl(curl, url)));
  if (transfer.tooLarge)
    return std::unexpected(fmt::format("read body failed: response body is larger than {} bytes", limits.maxBody));
  if (rc != CURLE_OK) {
    const std::string detail = error[0] != '\0' ? std::string(error) : curl_easy_strerror(rc);
    return std::unexpected((transfer.receiving ? "read body failed: " : "request failed: ") + detail);
  }

  char* contentType = nullptr;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
  app::LogInfo(fmt::format("fetch_url: status={}, content-type={}", status, contentType ? contentType : ""));

  std::string text = app::Utf8Lossy(transfer.body);
  if (text.starts_with(kBom)) text.erase(0, kBom.size());
  app::LogInfo(fmt::format("fetch_url: body length={}, first 100 chars: {}", text.size(),
                           app::FirstCodePoints(text, 100)));
  return ParseJson(text);
}

void fetch_url(std::string url, AnswerSink answer) {
  std::thread([url = std::move(url), answer = std::move(answer)] {
    Answer result = FetchJson(url);
    // The TLS library keeps state for each thread and frees it as the thread
    // ends. Free it before answering: the answer may be the last thing the
    // program waits for, and a thread still releasing its state while the
    // program exits leaves that state behind.
    OPENSSL_thread_stop();
    answer(std::move(result));
  }).detach();
}

}  // namespace veltra::commands
