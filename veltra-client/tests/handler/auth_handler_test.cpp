/*
 * Drives log-in and reconnect through a real store, save manager and game data manager, with only
 * the connection replaced by one that records what happens to it. Each test builds a handler over
 * these shared parts, sends JSON payloads, and then looks both at the reply and at the store and
 * game data behind it. The recorded events also show order: a connection must be bound to its
 * player before the reply goes out. Refused requests are checked for what they leave untouched as
 * much as for their message.
 */
#include "internal/handler/auth_handler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "internal/config/scenario_scanner.h"
#include "internal/domain/entity/building.h"
#include "internal/protocol/message_catalogue.h"
#include "internal/savegame/manager.h"
#include "internal/store/client_store.h"
#include "tests/support/handler/captured_log.h"
#include "tests/support/handler/recording_conn.h"
#include "tests/support/scratch_dir.h"

namespace veltra::handler {
namespace {

using testing::CapturedLog;
using FakeConn = testing::RecordingConn;
using testing::Code;
using testing::Text;

// The tests rely on two resources in this data: "iron" comes with the base game, and "crystal" is
// added by the "frontier" scenario. Which of them can be found tells which data is in force.
const std::filesystem::path kFixture = std::filesystem::path(VELTRA_FIXTURES_DIR) / "auth";

// Dereferences the parse result unchecked, so the text must be valid JSON. Payloads that are wrong
// in shape or type are fine, broken syntax is not.
json::Value Payload(std::string_view text) { return *json::Parse(text); }


class AuthHandlerTest : public ::testing::Test {
 protected:
  // The store is given the same save manager that the tests write slots with, so a slot written
  // directly can be loaded by a log-in. The game data manager starts with nothing loaded: what it
  // holds later was put there by a log-in.
  void SetUp() override {
    test_support::PlainLog quiet;  // the scan's lines
    scenarios_ = config::ScanScenarios((kFixture / "Data").string(), (kFixture / "Mods").string());
    saveMgr_ = *savegame::NewManager(saves_.Path() / "saves");
    clientStore_ = store::NewClientStore(saveMgr_);
    cfg_ = config::NewGameConfigManager();
  }

  // The handler works on the fixture's own store, saves and game data, which lets a test see its
  // effects without asking the handler. An empty dataDir stands for a server without game data.
  std::shared_ptr<AuthHandler> Make(HandlerConfig handlerCfg = {}, std::string dataDir = (kFixture / "Data").string()) {
    auto gameData = saves::NewGameData(cfg_, scenarios_, std::move(dataDir), log_.log);
    return NewAuthHandler(clientStore_, saves::NewSaveService(clientStore_, saveMgr_, nullptr, gameData), log_.log,
                          std::move(handlerCfg));
  }

  // Logs in on a fresh connection and returns the reply.
  json::Object Login(AuthHandler& h, std::string_view payload, FakeConn& conn) {
    // The connection must not have been used before, since the one reply it holds is taken as the
    // answer to this request.
    h.HandleLogin(conn, Payload(payload));
    return conn.Only();
  }

  // Also false when no game data is loaded at all, so a missing "crystal" says something only
  // beside a check that "iron" is there.
  bool ConfigHas(std::string_view resource) const {
    auto c = cfg_->Get();
    return c && c->FindResource(resource) != nullptr;
  }

  // Declared first and therefore destroyed last, so the folder outlives the manager and the store
  // that use it.
  test_support::ScratchDir saves_;
  CapturedLog log_;
  std::vector<config::ScenarioInfo> scenarios_;
  std::shared_ptr<savegame::Manager> saveMgr_;
  std::shared_ptr<store::ClientStore> clientStore_;
  std::shared_ptr<config::GameConfigManager> cfg_;
};

TEST_F(AuthHandlerTest, EmptyRequestStartsPlayerOnBaseGameAndBindsBeforeReplying) {
  auto h = Make();
  FakeConn conn;
  auto reply = Login(*h, "{}", conn);

  ASSERT_EQ(conn.sent[0].id, protocol::LOGIN_RESPONSE);
  EXPECT_EQ(Code(reply), 0);
  EXPECT_EQ(Text(reply, "message"), "ok");
  EXPECT_EQ(Text(reply, "username"), "Player");
  EXPECT_EQ(Text(reply, "token").size(), 24u);
  const std::string id = Text(reply, "playerId");
  EXPECT_EQ(id.size(), 24u);
  // The events are compared as one list, so a reply sent before the bind fails here, and so does a
  // second bind. 1002 is the id of the log-in response.
  EXPECT_EQ(conn.events, (std::vector<std::string>{"bind " + id, "reply 1002"}));

  auto player = clientStore_->GetPlayer(id);
  ASSERT_TRUE(player);
  EXPECT_EQ(player->Token, Text(reply, "token"));
  EXPECT_TRUE(ConfigHas("iron"));
  EXPECT_FALSE(ConfigHas("crystal"));
  EXPECT_TRUE(log_.Has("Player logged in: Player ( " + id + " )"));
}

TEST_F(AuthHandlerTest, ScenarioLoadsBaseThenScenarioData) {
  auto h = Make();
  FakeConn conn;
  // The password the interface sends is no part of the request.
  auto reply = Login(*h, R"({"username":"Ann","password":"x","scenarioId":"frontier"})", conn);
  EXPECT_EQ(Code(reply), 0);
  EXPECT_EQ(Text(reply, "username"), "Ann");
  EXPECT_TRUE(ConfigHas("iron"));
  EXPECT_TRUE(ConfigHas("crystal"));
  EXPECT_TRUE(log_.Has("Loading scenario: 边境 ( frontier )"));
}

// Without a save or a scenario the stored player of that name goes on, under
// its own game's data; naming a scenario starts a new game.
TEST_F(AuthHandlerTest, SameNameContinuesStoredPlayerUnderItsScenarioAndScenarioStartsANewOne) {
  auto h = Make();
  FakeConn first;
  auto a = Login(*h, R"({"username":"Ann","scenarioId":"frontier"})", first);
  auto player = clientStore_->GetPlayer(Text(a, "playerId"));
  ASSERT_TRUE(player);
  auto root = player->GetRootWorld();
  {
    // The building serves as a marker: it is found again if the same game goes on and is missing
    // from a new one. The workflow's lock is held for the change, as it is for the reads below.
    std::unique_lock lock(root->Workflow->Mu);
    root->Workflow->AddBuilding(entity::NewBuilding("b1", "producer", 1, 2));
  }

  FakeConn second;
  auto b = Login(*h, R"({"username":"Ann"})", second);
  EXPECT_EQ(Code(b), 0);
  EXPECT_EQ(Text(b, "playerId"), Text(a, "playerId"));
  EXPECT_EQ(Text(b, "token"), Text(a, "token"));
  EXPECT_EQ(second.PlayerID(), Text(a, "playerId"));
  // Compares the player objects themselves, so a copy with the same id and token would not pass.
  EXPECT_EQ(clientStore_->GetPlayer(Text(a, "playerId")), player);
  {
    std::shared_lock lock(root->Workflow->Mu);
    EXPECT_NE(root->Workflow->FindBuilding("b1"), nullptr);
  }
  // The second log-in named no scenario. The base game alone has no "crystal", so finding it shows
  // that the player's own scenario stayed in force.
  EXPECT_TRUE(ConfigHas("crystal"));

  FakeConn third;
  auto c = Login(*h, R"({"username":"Ann","scenarioId":"frontier"})", third);
  EXPECT_EQ(Code(c), 0);
  EXPECT_NE(Text(c, "playerId"), Text(a, "playerId"));
  // The new game takes the place of the old one although the name is the same, so the old id no
  // longer finds a player.
  EXPECT_EQ(clientStore_->GetPlayer(Text(a, "playerId")), nullptr);
  auto fresh = clientStore_->GetPlayer(Text(c, "playerId"));
  ASSERT_TRUE(fresh);
  std::shared_lock lock(fresh->GetRootWorld()->Workflow->Mu);
  EXPECT_EQ(fresh->GetRootWorld()->Workflow->FindBuilding("b1"), nullptr);
}

TEST_F(AuthHandlerTest, OtherNameReplacesStoredPlayerWithNewOneHoldingStartingStock) {
  HandlerConfig handlerCfg;
  // Goes to new players only through the handler's configuration; the amounts are read back from
  // the root world below.
  handlerCfg.InitialResources = {{"iron", 50}, {"coal", 7}};
  auto h = Make(handlerCfg);
  FakeConn c1, c2;
  auto a = Login(*h, R"({"username":"Ann"})", c1);
  auto b = Login(*h, R"({"username":"ann"})", c2);  // names match exactly or not at all
  EXPECT_NE(Text(b, "playerId"), Text(a, "playerId"));
  EXPECT_NE(Text(b, "token"), Text(a, "token"));
  EXPECT_EQ(clientStore_->GetPlayer(Text(a, "playerId")), nullptr);
  auto player = clientStore_->GetPlayer(Text(b, "playerId"));
  ASSERT_TRUE(player);
  EXPECT_EQ(player->GetRootWorld()->GetResourceAmount("iron"), 50);
  EXPECT_EQ(player->GetRootWorld()->GetResourceAmount("coal"), 7);
}

TEST_F(AuthHandlerTest, SaveIdLoadsSlotWithItsGameDataAndGivesNewToken) {
  // Written before scenarios were recorded: a base-game save.
  auto saved = clientStore_->CreateNewPlayer("p-saved", "Saver", {});
  ASSERT_TRUE(saveMgr_->WriteSave("slot1", "one", *clientStore_->SnapshotForSave(), 5));
  // Puts another player into the store after the slot was written, so "p-saved" can come only from
  // the file. The request below also names this player, to show that the slot wins.
  clientStore_->CreateNewPlayer("p-other", "Other", {});

  auto h = Make();
  FakeConn first;
  // Puts "crystal" in force first. Without this step its absence after the load would not show
  // that the save's own game data replaced the scenario's.
  Login(*h, R"({"scenarioId":"frontier"})", first);
  ASSERT_TRUE(ConfigHas("crystal"));

  FakeConn conn;
  // The request's name and scenario do not matter when a slot is named.
  auto reply = Login(*h, R"({"username":"Other","saveId":"slot1","scenarioId":"nowhere"})", conn);
  EXPECT_EQ(Code(reply), 0);
  EXPECT_EQ(Text(reply, "playerId"), "p-saved");
  EXPECT_EQ(Text(reply, "username"), "Saver");
  EXPECT_EQ(Text(reply, "token").size(), 24u);
  EXPECT_EQ(conn.events, (std::vector<std::string>{"bind p-saved", "reply 1002"}));
  EXPECT_TRUE(ConfigHas("iron"));
  EXPECT_FALSE(ConfigHas("crystal"));
  auto player = clientStore_->GetPlayer("p-saved");
  ASSERT_TRUE(player);
  // The loaded player is a new object built from the slot, with the token of this log-in, and not
  // the one that was saved.
  EXPECT_NE(player, saved);
  EXPECT_EQ(player->Token, Text(reply, "token"));
}

TEST_F(AuthHandlerTest, WithoutDataFolderNothingIsLoaded) {
  auto h = Make({}, "");
  FakeConn conn;
  // With game data present this scenario id is refused, as the failure cases below show. Without a
  // data folder it is not looked up, and the log-in succeeds.
  auto reply = Login(*h, R"({"scenarioId":"nowhere"})", conn);
  EXPECT_EQ(Code(reply), 0);
  EXPECT_EQ(cfg_->Get(), nullptr);
}

// Every failure leaves the connection unbound, the stored player and the
// game data in force as they were.
TEST_F(AuthHandlerTest, FailuresChangeNothing) {
  struct Case {
    const char* name;
    const char* payload;  // nullptr: no payload at all
    const char* message;  // the whole message, or its beginning when prefix
    // Set where only the start of the message is fixed, as for a missing slot, whose message goes
    // on after "read save file: ".
    bool prefix = false;
    const char* errorLog = nullptr;
  };
  const Case cases[] = {
      {"missing payload", nullptr, "invalid request"},
      {"not an object", R"("Ann")", "invalid request"},
      {"name of wrong type", R"({"username":5})", "invalid request"},
      {"slot id of wrong type", R"({"saveId":1})", "invalid request"},
      {"unknown scenario", R"({"scenarioId":"nowhere"})", "failed to load scenario: scenario not found: nowhere", false,
       "Failed to load scenario configs: scenario not found: nowhere"},
      {"missing slot", R"({"saveId":"absent"})", "failed to load save: read save: read save file: ", true,
       "Failed to load save: read save: read save file: "},
      {"slot id leaving the saves folder", R"({"saveId":"../outside"})",
       "failed to load save: read save: invalid slot id", true, "Failed to load save:"},
      {"slot id with a dot", R"({"saveId":"a.b"})", "failed to load save: read save: invalid slot id", true},
  };
  // One handler and one logged-in player serve all the cases, so a case that changed anything
  // would also show up in those after it. The player and the game data are kept here to be
  // compared as objects after each request.
  auto h = Make();
  FakeConn setup;
  Login(*h, R"({"username":"Keeper"})", setup);
  const auto player = clientStore_->GetAllPlayers().at(0);
  const auto config = cfg_->Get();

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConn conn;
    // A null JSON value stands for a request without a payload.
    h->HandleLogin(conn, c.payload ? Payload(c.payload) : json::Value{});
    auto reply = conn.Only();
    EXPECT_EQ(Code(reply), -1);
    const std::string message = Text(reply, "message");
    if (c.prefix) {
      EXPECT_EQ(message.substr(0, std::string_view(c.message).size()), c.message) << message;
    } else {
      EXPECT_EQ(message, c.message);
    }
    if (c.errorLog) {
      EXPECT_TRUE(log_.Has(c.errorLog));
    }
    EXPECT_EQ(conn.PlayerID(), "");
    EXPECT_TRUE(conn.events.size() == 1 && conn.events[0] == "reply 1002");
    EXPECT_EQ(clientStore_->GetAllPlayers().at(0), player);
    EXPECT_EQ(cfg_->Get(), config);
  }
  // Nothing was created beside the saves folder.
  EXPECT_FALSE(std::filesystem::exists(saves_.Path() / "outside.sav"));
  // The slot id "../outside" would lead from the saves folder to a file right beside it. One
  // entry, the saves folder itself, is all that may be there.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(saves_.Path()), {}), 1);
}

TEST_F(AuthHandlerTest, ReconnectWithTheLogInTokenBindsBeforeReplying) {
  auto h = Make();
  FakeConn first;
  auto login = Login(*h, R"({"username":"Ann"})", first);
  const std::string id = Text(login, "playerId");

  FakeConn again;
  h->HandleReconnect(again, Payload(R"({"playerId":")" + id + R"(","token":")" + Text(login, "token") + R"("})"));
  ASSERT_EQ(again.sent.size(), 1u);
  EXPECT_EQ(again.sent[0].id, protocol::RECONNECT_RESPONSE);
  // Compares the encoded text, so an extra member or a different order would fail too.
  EXPECT_EQ(*json::Encode(again.sent[0].payload), R"({"code":0,"message":"ok"})");
  EXPECT_EQ(again.events, (std::vector<std::string>{"bind " + id, "reply 1006"}));
  EXPECT_TRUE(log_.Has("Player reconnected: Ann ( " + id + " )"));
}

// A refused reconnect leaves the connection as it was and the player's token
// unchanged.
TEST_F(AuthHandlerTest, ReconnectRefusals) {
  auto h = Make();
  FakeConn setup;
  auto login = Login(*h, R"({"username":"Ann"})", setup);
  const std::string id = Text(login, "playerId");
  const std::string token = Text(login, "token");
  std::string lastDigitChanged = token;
  // Always gives a different last character: '0' becomes '1' and anything else becomes '0'. The
  // length stays the same, so only the content can be the reason for the refusal.
  lastDigitChanged.back() = lastDigitChanged.back() == '0' ? '1' : '0';
  auto request = [](const std::string& playerId, const std::string& tok) {
    return R"({"playerId":")" + playerId + R"(","token":")" + tok + R"("})";
  };

  struct Case {
    const char* name;
    std::string payload;  // empty: no payload at all
    const char* message;
  };
  // The player is looked up before the token is compared, so a right token under an unknown id
  // gives "player not found". A token that is absent counts as a wrong one, while one of the wrong
  // type makes the whole request invalid. Tokens have 24 characters, so the prefix case sends 23
  // and the longer one 25.
  const Case cases[] = {
      {"missing payload", "", "invalid request"},
      {"token of wrong type", R"({"playerId":")" + id + R"(","token":5})", "invalid request"},
      {"wrong token", request(id, lastDigitChanged), "invalid token"},
      {"token prefix", request(id, token.substr(0, 23)), "invalid token"},
      {"token with more after it", request(id, token + "0"), "invalid token"},
      {"empty token", request(id, ""), "invalid token"},
      {"no token member", R"({"playerId":")" + id + R"("})", "invalid token"},
      {"made-up player id", request("someone-else", token), "player not found"},
      {"empty player id", request("", token), "player not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConn conn;
    h->HandleReconnect(conn, c.payload.empty() ? json::Value{} : Payload(c.payload));
    auto reply = conn.Only();
    EXPECT_EQ(conn.sent[0].id, protocol::RECONNECT_RESPONSE);
    EXPECT_EQ(Code(reply), -1);
    EXPECT_EQ(Text(reply, "message"), c.message);
    // A single event means that no bind took place before the refusal.
    EXPECT_EQ(conn.events, (std::vector<std::string>{"reply 1006"}));
  }
  EXPECT_EQ(clientStore_->GetPlayer(id)->Token, token);
}

// A load puts a new player in the store, which no log-in has given a token:
// the old token opens nothing, under the old id or the loaded one.
TEST_F(AuthHandlerTest, ReconnectAfterALoadIsRefused) {
  clientStore_->CreateNewPlayer("p-saved", "Saver", {});
  ASSERT_TRUE(saveMgr_->WriteSave("slot1", "one", *clientStore_->SnapshotForSave(), 5));
  auto h = Make();
  FakeConn setup;
  auto login = Login(*h, R"({"username":"Saver"})", setup);
  // The log-in must have continued the stored player. With a new id the reconnect below would fail
  // for an unknown player, and not because of the token.
  ASSERT_EQ(Text(login, "playerId"), "p-saved");
  ASSERT_TRUE(clientStore_->LoadFromSave("slot1"));

  FakeConn conn;
  h->HandleReconnect(conn, Payload(R"({"playerId":"p-saved","token":")" + Text(login, "token") + R"("})"));
  EXPECT_EQ(Text(conn.Only(), "message"), "invalid token");
  EXPECT_EQ(conn.PlayerID(), "");
}

}  // namespace
}  // namespace veltra::handler
