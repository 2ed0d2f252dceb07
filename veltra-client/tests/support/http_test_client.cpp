/*
 * Makes one blocking request on a fresh connection to the local machine: connect, write, read,
 * then copy the answer out. Each network step reports through an error code, which becomes a
 * failure naming that step.
 */
#include "tests/support/http_test_client.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

namespace veltra::test_support {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

Result<HttpAnswer> HttpRequest(std::uint16_t port, const std::string& method, const std::string& target,
                               const std::map<std::string, std::string>& headers) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  beast::error_code ec;
  stream.socket().connect({asio::ip::make_address("127.0.0.1"), port}, ec);
  if (ec) return Fail("connect: " + ec.message());

  http::request<http::string_body> request;
  request.method_string(method);
  request.target(target);
  request.version(11);
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  request.set(http::field::connection, "close");
  // Runs after the defaults because set replaces a field, so a caller can send its own host or
  // connection header.
  for (const auto& [name, value] : headers) request.set(name, value);
  request.prepare_payload();
  http::write(stream, request, ec);
  if (ec) return Fail("write: " + ec.message());

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // A HEAD answer may state a length but carries no body; without this the read would wait for
  // bytes that never come.
  parser.skip(method == "HEAD");
  http::read(stream, buffer, parser, ec);
  if (ec) return Fail("read: " + ec.message());
  const auto& response = parser.get();
  HttpAnswer answer{static_cast<int>(response.result_int()), response.body(), {}};
  for (const auto& field : response) {
    std::string name(field.name_string());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // With lower-case names, fields differing only in case share an entry, and the last value
    // wins.
    answer.headers[name] = std::string(field.value());
  }
  return answer;
}

}  // namespace veltra::test_support
