// The page scheme in the real window: the lookup order of the asset store,
// the content-security policy with the script digests, and the WebSocket to
// the game server with the page's origin.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "desktop/tests/window/support/harness.h"

namespace veltra::window_test {
namespace {

namespace json = boost::json;

TEST(PageScheme, AnswersEveryPathFromTheStoreByTheLookupOrder) {
  struct Case {
    std::string_view path, title;
  };
  // "/about" and "/sub" name no page as they stand and are found with the added suffix. A path
  // that matches nothing gets index.html, so a missing script such as "/assets/missing.js" yields
  // HTML instead of an error.
  const Case cases[] = {
      {"/", "bridge fixture"},
      {"/index.html", "bridge fixture"},
      {"/about", "about page"},       // + ".html"
      {"/sub", "sub page"},           // + "/index.html"
      {"/sub/", "sub page"},
      {"/icons/resources/iron.png", "bridge fixture"},  // last: index.html
      {"/assets/missing.js", "bridge fixture"},
  };
  RunWindow({.withShell = false}, [&](Session& s) {
    for (const Case& c : cases) {
      // The fetch runs in the page, so the bare path resolves against the page's own origin. A
      // reply without a title makes match() return null; the script then throws and Value records
      // the failure.
      const json::value title = s.Value(fmt::format(
          "const t = await (await fetch('{}')).text(); return t.match(/<title>([^<]*)/)[1];", c.path));
      EXPECT_EQ(title, json::value(c.title)) << c.path;
    }
    const json::value types = s.Value(R"(
      const type = async (p) => (await fetch(p)).headers.get('content-type');
      return [await type('/'), await type('/probe.js')];)");
    EXPECT_EQ(types, json::parse(R"(["text/html; charset=utf-8", "text/javascript; charset=utf-8"])"));
  });
}

TEST(PageScheme, PolicyAdmitsTheStoresScriptsOnly) {
  // The body starts once readyState is 'complete', so the fixture's scripts have had their turn.
  // typeof gives "undefined" for a missing name where a plain read would throw.
  RunWindow({.withShell = false}, [](Session& s) {
    // probe.js ran (its digest and 'self'), the inline script did not.
    EXPECT_EQ(s.Value("return [typeof window.probe, typeof window.inlineRan];"),
              json::parse(R"(["object", "undefined"])"));
    const json::value policy = s.Value("return (await fetch('/')).headers.get('content-security-policy');");
    // A missing header arrives as null, and as_string throws on that. The assertion leaves only
    // this lambda; RunWindow still closes the window.
    ASSERT_TRUE(policy.is_string());
    const std::string text(policy.as_string());
    EXPECT_TRUE(text.starts_with("default-src 'self' 'unsafe-inline' asset: https://asset.localhost")) << text;
    EXPECT_NE(text.find("connect-src 'self' ws://localhost:* wss://veltrafab.example.com http://localhost:* asset: "
                        "https://asset.localhost http://asset.localhost https://veltrafab.example.com;"),
              std::string::npos)
        << text;
    // The leading "; " ties the match to the start of a directive. The digest's value is left
    // open, so changed scripts do not break the check.
    EXPECT_NE(text.find("; script-src 'self' 'sha256-"), std::string::npos) << text;

    // The inline script was refused by the policy, and reported.
    EXPECT_EQ(s.Value("return probe.violations;"), json::parse(R"([{"directive":"script-src-elem","blocked":"inline"}])"));
  });
}

// A local listener that keeps the head of each request it gets and closes it.
struct RequestRecorder {
  GSocketService* service = g_socket_service_new();
  guint16 port = 0;
  // One entry for each connection that sent something. It grows only while the main loop runs, so
  // a test must pump before it looks here.
  std::vector<std::string> requests;

  RequestRecorder() {
    port = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service), nullptr, nullptr);
    // The unary plus turns the lambda into the plain function pointer G_CALLBACK needs. The
    // handler gets this object's address, so a recorder must stay where it was constructed.
    g_signal_connect(service, "incoming", G_CALLBACK(+[](GSocketService*, GSocketConnection* c, GObject*,
                                                         gpointer self) -> gboolean {
                       char buf[4096];
                       // A single read keeps what has arrived, at most 4096 bytes. End of stream
                       // (0) and failure (-1) store nothing.
                       gssize n = g_input_stream_read(g_io_stream_get_input_stream(G_IO_STREAM(c)), buf,
                                                      sizeof buf, nullptr, nullptr);
                       if (n > 0) static_cast<RequestRecorder*>(self)->requests.emplace_back(buf, n);
                       g_io_stream_close(G_IO_STREAM(c), nullptr, nullptr);
                       return TRUE;
                     }),
                     this);
    g_socket_service_start(service);
  }
  // Accepting stops before the sockets are closed and the reference is dropped, because the
  // handler writes into this object.
  ~RequestRecorder() {
    g_socket_service_stop(service);
    g_socket_listener_close(G_SOCKET_LISTENER(service));
    g_object_unref(service);
  }
};

TEST(PageScheme, PolicyRefusesRequestsToOtherHosts) {
  RunWindow({.withShell = false}, [](Session& s) {
    RequestRecorder recorder;
    // 127.0.0.1 is another host than the admitted http://localhost:*.
    s.Run(fmt::format("fetch('http://127.0.0.1:{0}/other-host').catch(() => {{}}); "
                      "fetch('http://localhost:{0}/admitted').catch(() => {{}});",
                      recorder.port));
    // Up to 1000 turns of 20 ms, about 20 seconds, ending early with the first request.
    for (int i = 0; i < 1000 && recorder.requests.empty(); ++i) s.Pump(20ms);
    // The refused request needs time to show up if it was sent after all; without this pause the
    // count of one could be read too early.
    s.Pump(200ms);
    ASSERT_EQ(recorder.requests.size(), 1u);
    EXPECT_TRUE(recorder.requests[0].starts_with("GET /admitted ")) << recorder.requests[0];
  });
}

TEST(PageScheme, TheWindowNeverLeavesThePagesOrigin) {
  RunWindow({.withShell = false}, [](Session& s) {
    RequestRecorder recorder;
    s.Run(fmt::format("location.href = 'http://localhost:{}/away';", recorder.port));
    // A navigation that is held back gives no event to wait for, so the test allows a fixed time.
    s.Pump(300ms);
    EXPECT_TRUE(recorder.requests.empty());
    EXPECT_EQ(s.Value("return location.href;"), json::value("veltra://localhost/"));
    // The bridge still answers, so the page survived the attempt. No command handler is registered
    // without the shell, so this answer comes from the framework.
    EXPECT_EQ(s.Value("return (await call('app.name')).value;"), json::value("Veltrafab"));
  });
}

TEST(PageScheme, TheWebSocketCarriesThePageOriginAndPassesTheServersCheck) {
  RunWindow({}, [](Session& s) {
    RequestRecorder recorder;
    s.Run(fmt::format("new WebSocket('ws://localhost:{}/ws');", recorder.port));
    for (int i = 0; i < 1000 && recorder.requests.empty(); ++i) s.Pump(20ms);
    ASSERT_FALSE(recorder.requests.empty());
    // The line breaks on both sides make this match the whole header line, so a longer origin with
    // the same beginning would fail.
    EXPECT_NE(recorder.requests[0].find("\r\nOrigin: veltra://localhost\r\n"), std::string::npos)
        << recorder.requests[0];

    ASSERT_TRUE(s.WaitForAnswer("call('get_sidecar_port').then((r) => r.ok)", 60s));
    // Both outcomes resolve the promise, so a refused handshake shows up as "error" in the
    // comparison and not as a script timeout.
    const json::value opened = s.Value(R"(
      const port = (await call('get_sidecar_port')).value;
      return await new Promise((resolve) => {
        const ws = new WebSocket(`ws://localhost:${port}/ws`);
        ws.onopen = () => { ws.close(); resolve('open'); };
        ws.onerror = () => resolve('error');
      });)");
    EXPECT_EQ(opened, json::value("open"));
    // A socket blocked by the policy would have added a violation to the one from the page load.
    EXPECT_EQ(s.Value("return probe.violations.length;"), json::value(1));  // the inline script only
  });
}

}  // namespace
}  // namespace veltra::window_test
