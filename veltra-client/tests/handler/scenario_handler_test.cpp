/*
 * Checks how the scenario handler lists scenarios and mods and how it switches one on or off. The
 * fixture builds a fixed scan result and a set of stored flags, then shares the flags object with
 * the handler, so a test sees a switch both in the next list and in the object itself. Requests go
 * through Call, which also checks the reply's message id. The flags start in memory only; the
 * config file appears once a switch is saved.
 */
#include "internal/handler/scenario_handler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "internal/protocol/message_catalogue.h"
#include "tests/support/handler/captured_log.h"
#include "tests/support/handler/recording_conn.h"
#include "tests/support/scratch_dir.h"

namespace veltra::handler {
namespace {

using testing::CapturedLog;
using FakeConn = testing::RecordingConn;

// Derives the texts from the id, so expected JSON can be written by hand: "mod" gives the name
// "name of mod" and the preview path "Data/mod/About/Preview.png". DirPath gets a recognisable
// value because it must not turn up in a reply.
config::ScenarioInfo Scenario(std::string id, bool required, std::string source = "data") {
  config::ScenarioInfo s;
  s.ID = id;
  s.Name = "name of " + id;
  s.Description = "about " + id;
  s.Author = "author";
  s.Version = "1.0";
  s.Required = required;
  s.Source = source;
  s.DirPath = "/secret/folder/" + id;
  s.PreviewPath = "Data/" + id + "/About/Preview.png";
  return s;
}

// Keeps the order of the reply, so comparing the result checks order as well as membership.
std::vector<std::string> Ids(const json::Object& reply, std::string_view list) {
  std::vector<std::string> out;
  for (const auto& e : reply.at(list).as_array()) out.emplace_back(e.as_object().at("id").as_string());
  return out;
}

class ScenarioHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scan order: the base game, a disabled, an enabled, an unlisted
    // and a required scenario, then a mod.
    scenarios_ = {Scenario("base", true), Scenario("off", false), Scenario("on", false),
                  Scenario("new", false), Scenario("core", true), Scenario("mod", false, "mods")};
    // Each flag covers a case of its own. "core" is stored as disabled although it is required,
    // "gone" belongs to no scanned scenario, and "new" and "mod" have no entry, which counts as
    // enabled.
    mods_ = std::make_shared<config::ModsConfig>(
        (dir_.Path() / "mods-config.json").string(),
        std::map<std::string, bool>{{"off", false}, {"on", true}, {"core", false}, {"gone", false}});
    handler_ = NewScenarioHandler(scenarios_, mods_, log_.log);
  }

  json::Object Call(void (ScenarioHandler::*method)(protocol::Conn&, const json::Value&), const json::Value& payload,
                    std::uint32_t replyId) {
    FakeConn conn;
    ((*handler_).*method)(conn, payload);
    auto reply = conn.Only();
    // Each request type has its own reply id, so a reply sent under another request's id fails
    // here.
    EXPECT_EQ(conn.sent.at(0).id, replyId);
    return reply;
  }
  // The payload must be valid JSON, since the parse result is dereferenced unchecked; the failure
  // test calls Call directly to send no payload.
  json::Object SetMod(std::string_view payload) {
    return Call(&ScenarioHandler::HandleSetModEnabled, *json::Parse(payload), protocol::SET_MOD_ENABLED_RESPONSE);
  }
  json::Object ListScenarios() {
    return Call(&ScenarioHandler::HandleListScenarios, json::Value{}, protocol::LIST_SCENARIOS_RESPONSE);
  }
  json::Object ListMods() {
    return Call(&ScenarioHandler::HandleListMods, json::Value{}, protocol::LIST_MODS_RESPONSE);
  }

  test_support::ScratchDir dir_;
  CapturedLog log_;
  std::vector<config::ScenarioInfo> scenarios_;
  std::shared_ptr<config::ModsConfig> mods_;
  std::shared_ptr<ScenarioHandler> handler_;
};

TEST_F(ScenarioHandlerTest, ScenarioListLeavesOutBaseAndDisabledInScanOrder) {
  auto reply = ListScenarios();
  EXPECT_EQ(reply.size(), 1u);  // data only
  // Of the six scanned, "base" is left out as the base game and "off" by its flag. "core" stays
  // although its stored flag is false.
  EXPECT_EQ(Ids(reply, "scenarios"), (std::vector<std::string>{"on", "new", "core", "mod"}));
  for (const auto& e : reply.at("scenarios").as_array()) EXPECT_TRUE(e.as_object().at("enabled").as_bool());
  // The logged total counts the whole scan, not the four entries sent.
  EXPECT_TRUE(log_.Has("HandleListScenarios called, total scenarios: 6"));
}

TEST_F(ScenarioHandlerTest, ModListHasEveryScenarioWithItsFlag) {
  auto reply = ListMods();
  EXPECT_EQ(reply.size(), 1u);
  EXPECT_EQ(Ids(reply, "mods"), (std::vector<std::string>{"base", "off", "on", "new", "core", "mod"}));
  const auto& list = reply.at("mods").as_array();
  const bool enabled[] = {true, false, true, true, true, true};  // core is required whatever the file says
  // The index is printed on failure and points to the scenario at that place in the scan order.
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].as_object().at("enabled").as_bool(), enabled[i]) << i;
  EXPECT_TRUE(log_.Has("HandleListMods called, total scenarios: 6"));

  // Every member in order; the folder is never sent.
  EXPECT_EQ(*json::Encode(list[5]),
            R"({"author":"author","description":"about mod","enabled":true,"id":"mod","name":"name of mod",)"
            R"("previewPath":"Data/mod/About/Preview.png","required":false,"source":"mods","version":"1.0"})");
  // Encoded straight from toDTO, the members keep the order in which the handler builds them, from
  // id to enabled. The entry above comes from a parsed reply and is alphabetical. scenarios_[4] is
  // "core", so enabled is true here too despite its stored flag.
  EXPECT_EQ(*json::Encode(handler_->toDTO(scenarios_[4])),
            R"({"id":"core","name":"name of core","description":"about core","author":"author","version":"1.0",)"
            R"("source":"data","previewPath":"Data/core/About/Preview.png","required":true,"enabled":true})");
}

TEST_F(ScenarioHandlerTest, EmptyScanGivesEmptyLists) {
  // Only the scan is empty; the stored flags are still there and must not produce entries of their
  // own.
  handler_ = NewScenarioHandler({}, mods_, log_.log);
  EXPECT_TRUE(ListScenarios().at("scenarios").as_array().empty());
  EXPECT_TRUE(ListMods().at("mods").as_array().empty());
}

TEST_F(ScenarioHandlerTest, SwitchChangesListsAndFile) {
  auto off = SetMod(R"({"id":"on","enabled":false})");
  EXPECT_EQ(*json::Encode(json::Value(off)), R"({"code":0,"enabled":false,"id":"on","message":"ok"})");
  EXPECT_TRUE(log_.Has("Mod on enabled: false"));
  auto on = SetMod(R"({"ID":"off","Enabled":true})");  // members match without regard to case
  EXPECT_EQ(on.at("code").as_int64(), 0);
  EXPECT_TRUE(on.at("enabled").as_bool());

  // "on" has gone and "off" has come in at its scan position, ahead of "new", not at the end.
  EXPECT_EQ(Ids(ListScenarios(), "scenarios"), (std::vector<std::string>{"off", "new", "core", "mod"}));
  const auto file = test_support::ReadAll(dir_.Path() / "mods-config.json");
  auto saved = json::Parse(file);
  // Stops the test before the result is dereferenced, and prints the raw text if it does not
  // parse.
  ASSERT_TRUE(saved) << file;
  const auto& enabled = saved->at("enabled").as_object();
  EXPECT_TRUE(enabled.at("off").as_bool());
  EXPECT_FALSE(enabled.at("on").as_bool());
  EXPECT_FALSE(enabled.at("gone").as_bool());  // entries of vanished scenarios stay
}

TEST_F(ScenarioHandlerTest, SwitchFailuresInCheckOrderLeaveListUnchanged) {
  struct Case {
    const char* name;
    const char* payload;  // nullptr: no payload
    const char* message;
  };
  // The rows follow the checks: the payload must decode, the id must be known, and the scenario
  // must not be required. Member names match in any case but ids do not, so "ON" is unknown. A
  // required scenario is refused whichever way it is switched, with the same message for both.
  const Case cases[] = {
      {"no payload", nullptr, "invalid request"},
      {"flag of wrong type", R"({"id":"on","enabled":"no"})", "invalid request"},
      {"id of wrong type", R"({"id":1,"enabled":false})", "invalid request"},
      {"unknown id", R"({"id":"nowhere","enabled":false})", "scenario not found"},
      {"id of another case", R"({"id":"ON","enabled":false})", "scenario not found"},
      {"required, disabling", R"({"id":"core","enabled":false})", "cannot disable required scenario"},
      {"required, enabling", R"({"id":"base","enabled":true})", "cannot disable required scenario"},
  };
  const auto before = mods_->Enabled();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = Call(&ScenarioHandler::HandleSetModEnabled, c.payload ? *json::Parse(c.payload) : json::Value{},
                      protocol::SET_MOD_ENABLED_RESPONSE);
    EXPECT_EQ(reply.at("code").as_int64(), 1);
    EXPECT_EQ(reply.at("message").as_string(), c.message);
    EXPECT_EQ(mods_->Enabled(), before);
  }
  // The fixture never writes this file, so its presence would mean that a refused request had
  // saved something.
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "mods-config.json"));
}

TEST_F(ScenarioHandlerTest, SwitchReportsSuccessWhenFileCannotBeWritten) {
  // The list's file sits below a plain file, so its folder cannot be made.
  std::ofstream(dir_.Path() / "blocker") << "x";
  mods_ = std::make_shared<config::ModsConfig>((dir_.Path() / "blocker" / "mods-config.json").string());
  handler_ = NewScenarioHandler(scenarios_, mods_, log_.log);
  auto reply = SetMod(R"({"id":"new","enabled":false})");
  // A failed write is only logged: the reply still reports success, and the switch holds in
  // memory.
  EXPECT_EQ(reply.at("code").as_int64(), 0);
  EXPECT_TRUE(log_.Has("Failed to save mods config:"));
  EXPECT_FALSE(mods_->IsEnabled("new", false));
}

}  // namespace
}  // namespace veltra::handler
