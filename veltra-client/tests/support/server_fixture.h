#pragma once
// A test fixture that runs the real game server on a data folder and opens
// one game connection to it, stopping the server cleanly after each test.
//
//   class MyProtocolTest : public ServerFixture {
//     void SetUp() override { StartOn(kFixture); }   // kFixture/Data, kFixture/Mods
//   };
//   TEST_F(MyProtocolTest, X) { auto reply = Ask(1001, R"({"username":"Ann"})"); }

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/json/json.h"
#include "tests/support/game_session.h"
#include "tests/support/server_process.h"

namespace veltra::test_support {

// The reply payload of session.Ask; a failed exchange fails the test and
// gives an empty object.
json::Object Ask(GameSession& session, std::uint32_t msgId, std::string_view payload = "{}");

class ServerFixture : public ::testing::Test {
 protected:
  // Starts the server with --data-dir root/Data --mods-dir root/Mods and
  // opens game_; a failure is fatal to the test (check HasFatalFailure()
  // before going on in a SetUp that does more).
  void StartOn(const std::filesystem::path& root);
  // Another connection to the running server; null (and a failure) when it
  // cannot be opened.
  std::unique_ptr<GameSession> OpenSession();
  // Stops the server with SIGTERM and expects a clean exit.
  void TearDown() override;

  // As the free Ask; the one-argument form asks on game_.
  static json::Object Ask(GameSession& session, std::uint32_t msgId, std::string_view payload = "{}") {
    return test_support::Ask(session, msgId, payload);
  }
  json::Object Ask(std::uint32_t msgId, std::string_view payload = "{}") { return Ask(*game_, msgId, payload); }

  std::unique_ptr<ServerProcess> server_;
  std::unique_ptr<GameSession> game_;
  std::uint16_t port_ = 0;
};

}  // namespace veltra::test_support
