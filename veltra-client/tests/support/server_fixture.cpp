/*
 * Starts a server process for a test, waits for its port and opens the first session on it;
 * TearDown ends the process with SIGTERM. Ask turns a failed exchange into a test failure and an
 * empty object.
 */
#include "tests/support/server_fixture.h"

#include <signal.h>

namespace veltra::test_support {

void ServerFixture::StartOn(const std::filesystem::path& root) {
  auto server =
      ServerProcess::Start({.args = {"--data-dir", (root / "Data").string(), "--mods-dir", (root / "Mods").string()}});
  ASSERT_TRUE(server) << server.error().text;
  server_ = std::move(*server);
  auto port = server_->WaitForPort();
  ASSERT_TRUE(port);
  // Must be set before OpenSession, which connects to port_.
  port_ = *port;
  game_ = OpenSession();
  ASSERT_TRUE(game_);
}

std::unique_ptr<GameSession> ServerFixture::OpenSession() {
  auto session = GameSession::Open(port_);
  EXPECT_TRUE(session) << session.error().text;
  return session ? std::move(*session) : nullptr;
}

void ServerFixture::TearDown() {
  // Empty when StartOn was not called or the start failed, so there is nothing to stop.
  if (!server_) return;
  server_->Signal(SIGTERM);
  EXPECT_EQ(server_->WaitForExit(), 0);
}

json::Object Ask(GameSession& session, std::uint32_t msgId, std::string_view payload) {
  auto reply = session.Ask(msgId, payload);
  EXPECT_TRUE(reply) << msgId << ": " << reply.error().text;
  return reply ? std::move(*reply) : json::Object{};
}

}  // namespace veltra::test_support
