/*
 * Judges a page by the host in its Origin text: UrlHost cuts the host out, LowerAscii folds its
 * case, and OriginAllowed compares the result with the loopback names.
 */
#include "internal/ws/origin.h"

#include <string>

namespace veltra::ws {
namespace {

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The host of "scheme://[userinfo@]host[:port][/path...]"; empty when the
// text has no authority part or names a bracketed address.
std::string_view UrlHost(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  std::string_view authority = url.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (authority.starts_with('[')) return {};
  return authority.substr(0, authority.find(':'));
}

}  // namespace

bool OriginAllowed(std::optional<std::string_view> origin) {
  if (!origin || origin->empty()) return true;
  const std::string host = LowerAscii(UrlHost(*origin));
  if (host.empty()) return false;
  // The leading dot matters: "app.localhost" passes, "notlocalhost" does not.
  return host == "localhost" || host == "127.0.0.1" || host.ends_with(".localhost");
}

}  // namespace veltra::ws
