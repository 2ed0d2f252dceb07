/*
 * Runs JSON fetching end to end over real HTTP: a loopback server holds one canned response per
 * path, and the tests compare the parsed value, the error text and the log lines that come out.
 * One server serves the whole suite, while a fresh temporary home and log file are set up for each
 * test, so log checks see only the requests of the running test. Errors that end in libcurl's
 * wording are checked by prefix, the ones worded here in full. The last test goes through the
 * callback form instead and checks which thread answers.
 */
#include "desktop/src/commands/fetch_url.h"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "desktop/tests/local_http_server.h"
#include "desktop/tests/test_support.h"

namespace veltra::commands {
namespace {

using testing::CannedResponse;

// Three bytes per character make a cut at a byte count and a cut at a character count give
// different results, and a cut inside a character would show up as broken UTF-8.
const std::string kHan = "\xE4\xB8\xAD";  // 中, three bytes
// The length is passed explicitly because the data holds zero bytes; the constructor without a
// length would stop at the first of them.
const std::string kGzipManifest(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\x2a\x4b\x2d\x2a\xce\xcc\xcf\x53\xb2\x52\x32\xd4\x33\xd2\x33\x50"
    "\xd2\x51\xca\xcb\x2f\x49\x2d\x06\xf2\xd3\xab\x94\x6a\x01\xc4\xb2\x2f\xf7\x20\x00\x00\x00",
    50);  // {"version":"1.2.0","notes":"gz"}
// The limit is lowered for the tests so a body at the limit stays small.
constexpr std::size_t kMaxBody = 64 * 1024;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The key is the exact request path. Several bodies sit right on a boundary: "/limit" is two
// quotes around 65534 letters, 65536 bytes in all, and "/too-big" has one letter more, 65537
// bytes. For "/stall-body" the header announces the full body length but no body byte follows, so
// the client is left waiting in the body phase.
std::map<std::string, CannedResponse> Routes() {
  std::map<std::string, CannedResponse> routes = {
      {"/manifest", {200, "Content-Type: application/json\r\n", R"({"version":"1.2.0","notes":"n"})"}},
      {"/bom", {200, "", "\xEF\xBB\xBF{\"a\":1}"}},
      {"/two-boms", {200, "", "\xEF\xBB\xBF\xEF\xBB\xBF{}"}},
      {"/gzip", {200, "Content-Encoding: gzip\r\nContent-Type: application/json\r\n", kGzipManifest}},
      {"/chinese", {200, "Content-Type: text/plain; charset=utf-8\r\n", Repeat(kHan, 150)}},
      {"/empty", {200, "", ""}},
      {"/null", {200, "", " null\n"}},
      {"/number", {200, "", "42"}},
      {"/string", {200, "", "\"s\""}},
      {"/list", {200, "", "[1,[2]]"}},
      {"/trailing", {200, "", "{}\n{}"}},
      {"/broken", {200, "", "{\n  \"a\": tru\n}"}},
      {"/invalid-utf8", {200, "", "\"a\xFF\""}},
      {"/404", {404, "", "not here"}},
      {"/500-empty", {500, "", ""}},
      {"/to-file", {302, "Location: file:///etc/passwd\r\n", ""}},
      {"/limit", {200, "", "\"" + std::string(kMaxBody - 2, 'a') + "\""}},
      {"/too-big", {200, "", "\"" + std::string(kMaxBody - 1, 'a') + "\""}},
      {"/stall", {200, "", "", -2}},
      {"/stall-body", {200, "", R"({"version":"1.2.0"})", 0}},
  };
  // Builds a chain in which each hop points to the one below it. "/hop5" needs five redirects to
  // reach "/hop0", "/hop6" needs six, so the two lie on either side of the redirect limit.
  for (int i = 1; i <= 6; ++i)
    routes["/hop" + std::to_string(i)] = {302, "Location: /hop" + std::to_string(i - 1) + "\r\n", ""};
  routes["/hop0"] = {200, "", R"({"hops":"done"})"};
  return routes;
}

// Lowers only the body limit; the stall timeout keeps its default. Tests that call FetchJson
// without limits run with the defaults for both.
FetchLimits Limits() {
  FetchLimits limits;
  limits.maxBody = kMaxBody;
  return limits;
}

class FetchUrlTest : public ::testing::Test {
 protected:
  // Started once for the suite, since the routes never change and the server can be shared. It is
  // deleted in the matching teardown, which also releases connections that are still stalled.
  static void SetUpTestSuite() { server_ = new testing::LocalHttpServer(Routes()); }
  static void TearDownTestSuite() { delete server_; }
  // Redirects logging to a file in this test's own home before any request is made. Without it,
  // records of an earlier test could be read here.
  void SetUp() override { log_ = testing::LogToFile(home_.Root()); }

  std::vector<std::string> Log() { return testing::LogRecords(log_); }

  // The server keeps the requests of all tests so far, so the front of its list is the first
  // request since the suite began, not the first of the running test.
  static testing::LocalHttpServer* server_;
  testing::TempHome home_;
  std::filesystem::path log_;
};
testing::LocalHttpServer* FetchUrlTest::server_ = nullptr;

// Any JSON value counts as a document, including null, a bare number or a string. The result is
// serialized again before comparing, so white space around or inside the source is not
// significant: " null\n" becomes "null". An invalid UTF-8 byte does not fail the request; it
// arrives as the replacement character, EF BF BD.
TEST_F(FetchUrlTest, AnswersTheParsedDocument) {
  const struct {
    std::string path, want;
  } cases[] = {
      {"/manifest", R"({"version":"1.2.0","notes":"n"})"},
      {"/gzip", R"({"version":"1.2.0","notes":"gz"})"},
      {"/bom", R"({"a":1})"},
      {"/null", "null"},
      {"/number", "42"},
      {"/string", "\"s\""},
      {"/list", "[1,[2]]"},
      {"/hop5", R"({"hops":"done"})"},  // five redirects are followed
      {"/invalid-utf8", "\"a\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    auto answer = FetchJson(server_->Url(c.path));
    // Must stop the test on failure, because the next line dereferences the answer.
    ASSERT_TRUE(answer) << c.path << ": " << answer.error();
    EXPECT_EQ(boost::json::serialize(*answer), c.want) << c.path;
  }
  // The gzip request asked for gzip, and a gzip body is limited after decoding.
  EXPECT_NE(server_->Requests().front().find("Accept-Encoding: gzip"), std::string::npos);
}

// Two records are expected per successful fetch, in this order: status with content type, then
// body length with the start of the body. A response without a Content-Type header still gets its
// first record, with nothing after the equals sign.
TEST_F(FetchUrlTest, LogsStatusTypeAndBodyStart) {
  ASSERT_TRUE(FetchJson(server_->Url("/manifest")));
  ASSERT_TRUE(FetchJson(server_->Url("/bom")));
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "[app_lib][INFO] fetch_url: status=200, content-type=application/json",
                       R"([app_lib][INFO] fetch_url: body length=31, first 100 chars: {"version":"1.2.0","notes":"n"})",
                       "[app_lib][INFO] fetch_url: status=200, content-type=",
                       // Three bytes less than the body: the byte order mark is gone.
                       R"([app_lib][INFO] fetch_url: body length=7, first 100 chars: {"a":1})",
                   }));
}

TEST_F(FetchUrlTest, BodiesThatAreNotOneDocument) {
  const struct {
    std::string path, want;
  } cases[] = {
      {"/empty", "invalid JSON: incomplete JSON at line 1 column 0 | body preview: "},
      {"/trailing", "invalid JSON: extra data at line 2 column 1 | body preview: {}\n{}"},
      {"/broken", "invalid JSON: syntax error at line 2 column 8 | body preview: {\n  \"a\": tru\n}"},
      // Only the first mark is removed.
      {"/two-boms", "invalid JSON: syntax error at line 1 column 1 | body preview: \xEF\xBB\xBF{}"},
  };
  for (const auto& c : cases) {
    auto answer = FetchJson(server_->Url(c.path));
    ASSERT_FALSE(answer) << c.path;
    EXPECT_EQ(answer.error(), c.want) << c.path;
  }
}

// The two excerpts are cut by different measures. The error preview holds 66 characters, 198
// bytes, since a 67th would bring it to 201; the log line holds 100 characters, which are 300
// bytes here. The logged length is that of the whole body, 150 * 3 = 450.
TEST_F(FetchUrlTest, LimitsFallOnWholeCharacters) {
  auto answer = FetchJson(server_->Url("/chinese"));
  ASSERT_FALSE(answer);
  const std::string preview = " | body preview: ";
  // The preview is located by its marker, so the test does not depend on how the parser words its
  // complaint about this text.
  const auto at = answer.error().find(preview);
  ASSERT_NE(at, std::string::npos) << answer.error();
  EXPECT_TRUE(answer.error().starts_with("invalid JSON: ")) << answer.error();
  EXPECT_EQ(answer.error().substr(at + preview.size()), Repeat(kHan, 66));  // 198 bytes
  EXPECT_EQ(Log().back(), "[app_lib][INFO] fetch_url: body length=450, first 100 chars: " + Repeat(kHan, 100));
}

// The prefix tells which phase failed: "request failed" covers bad status codes, redirects,
// refused protocols and connections, while "read body failed" means a response had begun. For the
// closed port and the malformed URL only our own prefix is compared, as the rest is left to
// libcurl.
TEST_F(FetchUrlTest, RequestFailures) {
  const struct {
    std::string url, wantPrefix;
  } cases[] = {
      {server_->Url("/404"), "request failed: HTTP status 404 for url (" + server_->Url("/404") + ")"},
      {server_->Url("/500-empty"), "request failed: HTTP status 500 for url (" + server_->Url("/500-empty") + ")"},
      {server_->Url("/hop6"), "request failed: Maximum (5) redirects followed"},
      // Local files cannot be read, neither directly nor through a redirect.
      {server_->Url("/to-file"), R"(request failed: Protocol "file" not supported or disabled in libcurl)"},
      {"file:///etc/passwd", R"(request failed: Protocol "file" not supported or disabled in libcurl)"},
      {"ftp://127.0.0.1/x", R"(request failed: Protocol "ftp" not supported or disabled in libcurl)"},
      {"http://127.0.0.1:1/", "request failed: "},
      {"not a url", "request failed: "},
      {server_->Url("/too-big"), "read body failed: response body is larger than 65536 bytes"},
  };
  // The lowered limit is passed for all cases, though only "/too-big" reaches it; its message
  // names the limit, 64 * 1024 = 65536.
  for (const auto& c : cases) {
    auto answer = FetchJson(c.url, Limits());
    ASSERT_FALSE(answer) << c.url;
    EXPECT_TRUE(answer.error().starts_with(c.wantPrefix)) << c.url << ": " << answer.error();
  }
  // This covers "/too-big" as well, which was answered with status 200. The status record must
  // therefore wait until the body has been read completely.
  EXPECT_TRUE(Log().empty()) << "failed requests log nothing";
}

// The limit is inclusive: 65536 bytes pass, and one more fails in the test above. The parsed
// string is two bytes shorter than the body because the quotes are not part of the value.
TEST_F(FetchUrlTest, BodyOfExactlyTheLimitIsRead) {
  // Pins the default of 10 MiB, which the other tests here do not reach.
  EXPECT_EQ(FetchLimits{}.maxBody, 10u * 1024 * 1024);
  auto answer = FetchJson(server_->Url("/limit"), Limits());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->as_string().size(), kMaxBody - 2);
}

// The server holds these connections open until it is destroyed, so only the client's own timeout
// can end the request. The same libcurl error gets a different prefix depending on whether the
// header had arrived.
TEST_F(FetchUrlTest, StalledServerFailsTheRequest) {
  FetchLimits limits;
  // One second keeps the test short; the wait is spent once for each of the two cases.
  limits.stallTimeout = std::chrono::seconds(1);
  const struct {
    std::string path, wantPrefix;
  } cases[] = {
      {"/stall", "request failed: Operation too slow"},           // before the status line
      {"/stall-body", "read body failed: Operation too slow"},    // after the header
  };
  for (const auto& c : cases) {
    auto answer = FetchJson(server_->Url(c.path), limits);
    ASSERT_FALSE(answer) << c.path;
    EXPECT_TRUE(answer.error().starts_with(c.wantPrefix)) << c.path << ": " << answer.error();
  }
}

TEST_F(FetchUrlTest, AnswersOnAWorkerThread) {
  // Carries the answer and the id of the thread that ran the callback back to the test. The
  // callback may run only once, since a second set_value would throw.
  std::promise<std::pair<Answer, std::thread::id>> done;
  fetch_url(server_->Url("/number"), [&](Answer a) { done.set_value({std::move(a), std::this_thread::get_id()}); });
  // Blocks until the callback has run, which keeps the promise it captured by reference alive for
  // that long.
  auto [answer, thread] = done.get_future().get();
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, boost::json::value(42));
  EXPECT_NE(thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace veltra::commands
