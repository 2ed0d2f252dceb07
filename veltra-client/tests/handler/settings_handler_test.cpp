/*
 * Checks that the settings handler returns the current settings, and that an update clamps them,
 * stores them, writes them to a file and echoes them back. Make builds the settings object and its
 * handler around one file path, and a test may call it again to move to a path that cannot be
 * written. Get and Update return the reply as JSON text, so most checks are plain string
 * comparisons.
 */
#include "internal/handler/settings_handler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "internal/protocol/message_catalogue.h"
#include "tests/support/handler/captured_log.h"
#include "tests/support/handler/recording_conn.h"
#include "tests/support/scratch_dir.h"

namespace veltra::handler {
namespace {

using testing::CapturedLog;
using FakeConn = testing::RecordingConn;

class SettingsHandlerTest : public ::testing::Test {
 protected:
  // Replaces settings and handler together, because a handler keeps working with the settings
  // object it was built with.
  void Make(std::filesystem::path file) {
    settings_ = std::make_shared<config::Settings>(file.string(), config::DefaultSettings());
    handler_ = NewSettingsHandler(settings_, log_.log);
  }
  void SetUp() override { Make(dir_.Path() / "settings.json"); }

  // The reply's whole text.
  std::string Call(void (SettingsHandler::*method)(protocol::Conn&, const json::Value&), const json::Value& payload,
                   std::uint32_t replyId) {
    FakeConn conn;
    ((*handler_).*method)(conn, payload);
    auto reply = conn.Only();
    EXPECT_EQ(conn.sent.at(0).id, replyId);
    // Encoding the parsed reply again gives the members alphabetically, so these texts say nothing
    // about the order actually sent.
    return *json::Encode(json::Value(reply));
  }
  // A null pointer stands for a request without payload; any other text must be valid JSON.
  std::string Update(const char* payload) {
    return Call(&SettingsHandler::HandleUpdateSettings, payload ? *json::Parse(payload) : json::Value{},
                protocol::UPDATE_SETTINGS_RESPONSE);
  }
  std::string Get() {
    return Call(&SettingsHandler::HandleGetSettings, json::Value{}, protocol::GET_SETTINGS_RESPONSE);
  }

  test_support::ScratchDir dir_;
  CapturedLog log_;
  std::shared_ptr<config::Settings> settings_;
  std::shared_ptr<SettingsHandler> handler_;
};

// Replies are compared as parsed objects re-encoded (keys sorted), so the
// expected texts below list members alphabetically.
TEST_F(SettingsHandlerTest, GetGivesTheSixValuesOnly) {
  // Nothing has been stored yet, so these are the default values.
  EXPECT_EQ(Get(), R"({"autosaveInterval":1,"fullscreen":false,"masterVolume":80,"musicVolume":70,)"
                   R"("sfxVolume":80,"showMinimap":true})");
}

TEST_F(SettingsHandlerTest, UpdateClampsStoresWritesAndReplies) {
  struct Case {
    const char* name;
    const char* payload;
    const char* values;  // the six members as stored, alphabetically
  };
  // Volumes are held to 0..100 and the interval to 0..99: 150 becomes 100, -1 becomes 0 and 120
  // becomes 99. An update replaces all six values, so an omitted member ends up 0 or false and
  // does not keep its old value. That is also why the cases can share one fixture without
  // affecting each other.
  const Case cases[] = {
      {"out of range",
       R"({"fullscreen":true,"masterVolume":150,"musicVolume":-1,"sfxVolume":55,"showMinimap":true,)"
       R"("autosaveInterval":-5})",
       R"("autosaveInterval":0,"fullscreen":true,"masterVolume":100,"musicVolume":0,"sfxVolume":55,"showMinimap":true)"},
      {"interval above range", R"({"autosaveInterval":120,"masterVolume":100,"musicVolume":0})",
       R"("autosaveInterval":99,"fullscreen":false,"masterVolume":100,"musicVolume":0,"sfxVolume":0,"showMinimap":false)"},
      {"omitted members become zero", R"({"fullscreen":true})",
       R"("autosaveInterval":0,"fullscreen":true,"masterVolume":0,"musicVolume":0,"sfxVolume":0,"showMinimap":false)"},
      {"members of another case", R"({"MASTERVOLUME":30,"ShowMinimap":true})",
       R"("autosaveInterval":0,"fullscreen":false,"masterVolume":30,"musicVolume":0,"sfxVolume":0,"showMinimap":true)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = *json::Parse(Update(c.payload));
    auto& o = reply.as_object();
    EXPECT_EQ(o.at("code").as_int64(), 0);
    EXPECT_EQ(o.at("message").as_string(), "ok");
    // With the outcome members removed, the reply, a later Get and the file can all be compared
    // with the same text.
    o.erase("code");
    o.erase("message");
    EXPECT_EQ(*json::Encode(reply), std::string("{") + c.values + "}");
    EXPECT_EQ(Get(), std::string("{") + c.values + "}");
    auto file = json::Parse(test_support::ReadAll(dir_.Path() / "settings.json"));
    ASSERT_TRUE(file);
    EXPECT_EQ(*json::Encode(*file), std::string("{") + c.values + "}");
  }
  EXPECT_TRUE(log_.Has("Settings updated and saved"));
}

TEST_F(SettingsHandlerTest, ReplyListsOutcomeThenValuesInOrder) {
  FakeConn conn;
  handler_->HandleUpdateSettings(conn, *json::Parse(R"({"musicVolume":5})"));
  ASSERT_EQ(conn.sent.size(), 1u);
  std::vector<std::string> keys;
  // Walks the payload as it was sent, because the re-encoded texts of the other tests lose this
  // order.
  for (const auto& m : conn.sent[0].payload.as_object()) keys.emplace_back(m.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"code", "message", "fullscreen", "masterVolume", "musicVolume",
                                            "sfxVolume", "showMinimap", "autosaveInterval"}));
}

TEST_F(SettingsHandlerTest, UndecodableUpdateChangesNothing) {
  // A number must be written as a whole number that fits: 50.5 is refused, and so is 1e2 although
  // it equals 100. The last value exceeds 64 bits and is refused, not clamped to 100.
  const char* payloads[] = {nullptr, "[]", R"({"masterVolume":50.5})", R"({"masterVolume":"50"})",
                            R"({"fullscreen":1})", R"({"sfxVolume":1e2})", R"({"musicVolume":99999999999999999999})"};
  const std::string before = Get();
  for (const char* p : payloads) {
    SCOPED_TRACE(p ? p : "no payload");
    EXPECT_EQ(Update(p), R"({"code":1,"message":"invalid request"})");
    EXPECT_EQ(Get(), before);
  }
  // Neither the refused updates nor the Get calls may create the file.
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "settings.json"));
}

TEST_F(SettingsHandlerTest, FailedWriteKeepsNewValuesInMemory) {
  // A plain file standing where the parent folder should be makes the write fail.
  std::ofstream(dir_.Path() / "blocker") << "x";
  Make(dir_.Path() / "blocker" / "settings.json");
  // The client is told of the failure here, and the reply carries no values.
  EXPECT_EQ(Update(R"({"masterVolume":20})"), R"({"code":1,"message":"save failed"})");
  EXPECT_TRUE(log_.Has("Failed to save settings:"));
  // The new value stays in force for the running program even though the reply reports a failure.
  EXPECT_EQ(settings_->Get().MasterVolume, 20);
}

}  // namespace
}  // namespace veltra::handler
