/*
 * Drives the save, list, load and delete requests of the savegame handler against a real save
 * manager working in a scratch folder, and checks the outcome in the reply, in the log and on
 * disk. The fixture puts one client store and one manager into a save service and hands that to
 * the handler; the Call helpers run a request and return its single reply. A save takes a snapshot
 * of the player in the store, so a test that saves must create a player first. Play time is read
 * through a callback from a fixture field, which a test can change between saves.
 */
#include "internal/handler/savegame_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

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

// The parse result is dereferenced without a check, so the text must be valid JSON. A request
// without a payload is made with json::Value{} instead.
json::Value Payload(std::string_view text) { return *json::Parse(text); }

// substr cuts the count down to the length of s, so a text shorter than the prefix simply compares
// unequal and nothing throws.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

class SavegameHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The slots live one level below the scratch folder, so a test can place a file beside them
    // and see whether an id with "../" reaches it.
    saveDir_ = dir_.Path() / "saves";
    saveMgr_ = *savegame::NewManager(saveDir_);
    clientStore_ = store::NewClientStore(saveMgr_);
    // The callback reads playTime_ when the service calls it, not now, so a value set after SetUp
    // still ends up in the next save.
    handler_ =
        NewSavegameHandler(saves::NewSaveService(clientStore_, saveMgr_, [this] { return playTime_; }), log_.log);
  }

  json::Object Call(void (SavegameHandler::*method)(protocol::Conn&, const json::Value&), std::string_view payload,
                    FakeConn& conn) {
    // Clearing first lets a test pass the same connection to several calls and still get exactly
    // one reply from each.
    conn.Clear();
    ((*handler_).*method)(conn, Payload(payload));
    return conn.Only();
  }
  // For tests that need only the reply. The connection dies with the call, so a test that checks
  // the message id or the binding has to pass its own.
  json::Object Call(void (SavegameHandler::*method)(protocol::Conn&, const json::Value&), std::string_view payload) {
    FakeConn conn;
    return Call(method, payload, conn);
  }

  // Every file in the scratch folder, outside the saves folder included.
  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    // Collects names only, folders included. A file whose content changed under the same name
    // looks the same here, which is why the traversal test also checks a file size.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.Path())) {
      out.push_back(std::filesystem::relative(e.path(), dir_.Path()).string());
    }
    // Directory iteration has no defined order; sorting lets two results be compared directly.
    std::sort(out.begin(), out.end());
    return out;
  }

  // Declared first and so destroyed last, after the manager, store and handler that work in this
  // folder.
  test_support::ScratchDir dir_;
  std::filesystem::path saveDir_;
  CapturedLog log_;
  // Play time handed to the service by the callback; 42 unless a test changes it.
  std::int64_t playTime_ = 42;
  std::shared_ptr<savegame::Manager> saveMgr_;
  std::shared_ptr<store::ClientStore> clientStore_;
  std::shared_ptr<SavegameHandler> handler_;
};

TEST_F(SavegameHandlerTest, SaveWithoutIdMakesNewSlotEachTimeListedNewestFirst) {
  clientStore_->CreateNewPlayer("p1", "Ann", {});
  auto first = Call(&SavegameHandler::HandleSaveGame, "{}");
  // Sets the two saves apart in time, since the newest-first check below needs the second slot to
  // be the later one.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  playTime_ = 43;
  auto second = Call(&SavegameHandler::HandleSaveGame, R"({"name":"mine"})");

  for (const auto* r : {&first, &second}) {
    EXPECT_EQ(Code(*r), 0);
    EXPECT_EQ(Text(*r, "message"), "ok");
    const std::string id = Text(*r, "saveId");
    EXPECT_TRUE(StartsWith(id, "save_")) << id;
    // The prefix "save_" has 5 characters and the generated part 24, so an id made by the handler
    // is 29 characters long.
    EXPECT_EQ(id.size(), 5u + 24u);
    EXPECT_TRUE(std::filesystem::exists(saveDir_ / (id + ".sav")));
  }
  EXPECT_NE(Text(first, "saveId"), Text(second, "saveId"));
  // The first request gave no name, so the default name appears in the log and, further down, in
  // the list.
  EXPECT_TRUE(log_.Has("Game saved to slot: " + Text(first, "saveId") + " name: 手动存档"));

  FakeConn conn;
  auto list = Call(&SavegameHandler::HandleListSaves, "{}", conn);
  EXPECT_EQ(conn.sent[0].id, protocol::LIST_SAVES_RESPONSE);
  EXPECT_EQ(Code(list), 0);
  // A successful list reply carries no message, unlike the replies to save, load and delete.
  EXPECT_FALSE(list.contains("message"));
  const auto& saves = list.at("saves").as_array();
  ASSERT_EQ(saves.size(), 2u);
  const auto& newest = saves[0].as_object();
  EXPECT_EQ(Text(newest, "id"), Text(second, "saveId"));
  EXPECT_EQ(Text(newest, "name"), "mine");
  EXPECT_EQ(newest.at("playTime").as_int64(), 43);
  EXPECT_EQ(newest.at("version").as_int64(), 1);
  EXPECT_GT(newest.at("createdAt").as_int64(), 0);
  // A slot written once has the same creation and update time.
  EXPECT_EQ(newest.at("updatedAt").as_int64(), newest.at("createdAt").as_int64());
  EXPECT_EQ(Text(saves[1].as_object(), "name"), "手动存档");
  // The older slot keeps the play time of its own save, although the callback has returned 43
  // since then.
  EXPECT_EQ(saves[1].as_object().at("playTime").as_int64(), 42);
}

TEST_F(SavegameHandlerTest, SaveUnderGivenIdOverwritesThatSlot) {
  clientStore_->CreateNewPlayer("p1", "Ann", {});
  auto a = Call(&SavegameHandler::HandleSaveGame, R"({"saveId":"slot-A_1","name":"first"})");
  // A given id is used as it stands, without the "save_" prefix; letters, digits, '-' and '_' are
  // accepted.
  EXPECT_EQ(Text(a, "saveId"), "slot-A_1");
  // An empty name is the default name, not the slot's old one.
  auto b = Call(&SavegameHandler::HandleSaveGame, R"({"saveId":"slot-A_1"})");
  EXPECT_EQ(Code(b), 0);
  auto list = Call(&SavegameHandler::HandleListSaves, "{}");
  // Two saves under one id leave one entry in the list, not two.
  ASSERT_EQ(list.at("saves").as_array().size(), 1u);
  EXPECT_EQ(Text(list.at("saves").as_array()[0].as_object(), "name"), "手动存档");
}

TEST_F(SavegameHandlerTest, WithoutPlayTimeFunctionSavesZero) {
  clientStore_->CreateNewPlayer("p1", "Ann", {});
  // A null callback is allowed and must not be called; the slot then records a play time of 0.
  auto h = NewSavegameHandler(saves::NewSaveService(clientStore_, saveMgr_, nullptr), log_.log);
  FakeConn conn;
  h->HandleSaveGame(conn, Payload(R"({"saveId":"s"})"));
  EXPECT_EQ(Code(conn.Only()), 0);
  // Reads the slot from the manager itself, so the value checked is the stored one and not a
  // default filled in by a reply.
  EXPECT_EQ((*saveMgr_->ListSaves())[0].PlayTime, 0);
}

TEST_F(SavegameHandlerTest, ListWithoutSlotsIsEmptyList) {
  auto list = Call(&SavegameHandler::HandleListSaves, "{}");
  EXPECT_EQ(Code(list), 0);
  EXPECT_TRUE(list.at("saves").as_array().empty());
}

TEST_F(SavegameHandlerTest, ListFailsOnUnreadableIndex) {
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the handler reads it.
  std::ofstream(saveDir_ / "metadata.json") << "{not json";
  auto list = Call(&SavegameHandler::HandleListSaves, "{}");
  EXPECT_EQ(Code(list), -1);
  // Only the beginning is compared, because the rest of the message is the parser's own text.
  EXPECT_TRUE(StartsWith(Text(list, "message"), "failed to list saves: parse metadata: ")) << Text(list, "message");
}

TEST_F(SavegameHandlerTest, LoadReplacesStoredPlayerAndBindsConnection) {
  clientStore_->CreateNewPlayer("p1", "Ann", {});
  Call(&SavegameHandler::HandleSaveGame, R"({"saveId":"keep"})");
  // Changes the store after the save, so the load has to bring p1 back and drop p2 to pass.
  auto replaced = clientStore_->CreateNewPlayer("p2", "Bob", {});

  FakeConn conn;
  auto reply = Call(&SavegameHandler::HandleLoadGame, R"({"saveId":"keep"})", conn);
  EXPECT_EQ(Code(reply), 0);
  EXPECT_EQ(Text(reply, "message"), "ok");
  EXPECT_EQ(Text(reply, "playerId"), "p1");
  EXPECT_EQ(Text(reply, "username"), "Ann");
  // The order matters: the connection is bound to the loaded player before the reply goes out, so
  // a client that reacts to the reply at once is already bound.
  EXPECT_EQ(conn.events, (std::vector<std::string>{"bind p1", "reply 6006"}));
  EXPECT_EQ(clientStore_->GetPlayer("p2"), nullptr);
  ASSERT_TRUE(clientStore_->GetPlayer("p1"));
  EXPECT_EQ(clientStore_->GetPlayer("p1")->Token, "");  // no token is made by a load
  EXPECT_TRUE(log_.Has("Game loaded from slot: keep player: Ann"));
}

TEST_F(SavegameHandlerTest, DeleteRemovesSlotAndSucceedsForMissingOne) {
  clientStore_->CreateNewPlayer("p1", "Ann", {});
  Call(&SavegameHandler::HandleSaveGame, R"({"saveId":"gone"})");
  // The first pass removes the slot, the second finds it already gone and the third names one that
  // never existed. All three must succeed, so a client may repeat a delete.
  for (const char* id : {"gone", "gone", "never-there"}) {
    SCOPED_TRACE(id);
    FakeConn conn;
    auto reply = Call(&SavegameHandler::HandleDeleteSave, std::string(R"({"saveId":")") + id + R"("})", conn);
    EXPECT_EQ(conn.sent[0].id, protocol::DELETE_SAVE_RESPONSE);
    EXPECT_EQ(Code(reply), 0);
    EXPECT_EQ(Text(reply, "message"), "ok");
  }
  EXPECT_FALSE(std::filesystem::exists(saveDir_ / "gone.sav"));
  EXPECT_TRUE(Call(&SavegameHandler::HandleListSaves, "{}").at("saves").as_array().empty());
  EXPECT_TRUE(log_.Has("Save deleted: gone"));
}

// Each request's failures in the order the handler checks them. Unsafe slot
// ids are refused before any file is touched, inside or outside the folder.
TEST_F(SavegameHandlerTest, FailuresInCheckOrder) {
  using Method = void (SavegameHandler::*)(protocol::Conn&, const json::Value&);
  struct Case {
    const char* name;
    Method method;
    std::uint32_t replyId;
    // When false, the handler gets an empty store over the same manager, so there is nothing to
    // snapshot.
    bool withPlayer;
    const char* payload;  // nullptr: no payload
    const char* message;  // beginning of the message
  };
  // Where a payload has two faults, the expected message shows which check comes first. "save: no
  // player" also carries the id "../x", yet the snapshot error is reported, so the snapshot is
  // taken before the slot id is examined. An id left out and an empty id are the same failure for
  // load and delete, whereas a save would make a new slot.
  const Case cases[] = {
      {"save: no payload", &SavegameHandler::HandleSaveGame, 6004, true, nullptr, "invalid request"},
      {"save: name of wrong type", &SavegameHandler::HandleSaveGame, 6004, true, R"({"name":false})",
       "invalid request"},
      {"save: no player", &SavegameHandler::HandleSaveGame, 6004, false, R"({"saveId":"../x"})",
       "snapshot failed: no player loaded"},
      {"save: traversal", &SavegameHandler::HandleSaveGame, 6004, true, R"({"saveId":"../x"})",
       "save failed: invalid slot id"},
      {"save: dot", &SavegameHandler::HandleSaveGame, 6004, true, R"({"saveId":"a.b"})",
       "save failed: invalid slot id"},
      {"save: separator", &SavegameHandler::HandleSaveGame, 6004, true, R"({"saveId":"a/b"})",
       "save failed: invalid slot id"},
      {"load: no payload", &SavegameHandler::HandleLoadGame, 6006, true, nullptr, "invalid request"},
      {"load: id of wrong type", &SavegameHandler::HandleLoadGame, 6006, true, R"({"saveId":3})", "invalid request"},
      {"load: empty id", &SavegameHandler::HandleLoadGame, 6006, true, "{}", "saveId required"},
      {"load: traversal", &SavegameHandler::HandleLoadGame, 6006, true, R"({"saveId":"../x"})",
       "load failed: read save: invalid slot id"},
      {"load: dot", &SavegameHandler::HandleLoadGame, 6006, true, R"({"saveId":".."})",
       "load failed: read save: invalid slot id"},
      {"load: missing slot", &SavegameHandler::HandleLoadGame, 6006, true, R"({"saveId":"absent"})",
       "load failed: read save: read save file: "},
      {"delete: no payload", &SavegameHandler::HandleDeleteSave, 6008, true, nullptr, "invalid request"},
      {"delete: empty id", &SavegameHandler::HandleDeleteSave, 6008, true, R"({"saveId":""})", "saveId required"},
      {"delete: traversal", &SavegameHandler::HandleDeleteSave, 6008, true, R"({"saveId":"../x"})",
       "delete failed: invalid slot id"},
      {"delete: separator", &SavegameHandler::HandleDeleteSave, 6008, true, R"({"saveId":"/etc/passwd"})",
       "delete failed: invalid slot id"},
  };
  // Files a traversal would hit: one beside the saves folder, one in it.
  std::ofstream(dir_.Path() / "x.sav") << "outside";
  clientStore_->CreateNewPlayer("p1", "Ann", {});
  Call(&SavegameHandler::HandleSaveGame, R"({"saveId":"kept"})");
  const auto player = clientStore_->GetPlayer("p1");
  // Taken after the setup, so it already holds x.sav and kept.sav. Any later difference was caused
  // by a failing request.
  const auto files = Files();

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = c.withPlayer ? clientStore_ : store::NewClientStore(saveMgr_);
    auto h = NewSavegameHandler(saves::NewSaveService(store, saveMgr_, [] { return std::int64_t{1}; }), log_.log);
    FakeConn conn;
    ((*h).*(c.method))(conn, c.payload ? Payload(c.payload) : json::Value{});
    auto reply = conn.Only();
    EXPECT_EQ(conn.sent[0].id, c.replyId);
    EXPECT_EQ(Code(reply), -1);
    EXPECT_TRUE(StartsWith(Text(reply, "message"), c.message)) << Text(reply, "message");
    // A load that fails must leave the connection unbound.
    EXPECT_EQ(conn.PlayerID(), "");
    EXPECT_EQ(Files(), files);
  }
  // Compares pointers: the store must still hold the very same player object, not an equal one
  // loaded anew.
  EXPECT_EQ(clientStore_->GetPlayer("p1"), player);
  // "outside" is 7 bytes long, so a file written over or cut short shows here even though its name
  // is unchanged.
  EXPECT_EQ(std::filesystem::file_size(dir_.Path() / "x.sav"), 7u);
}

}  // namespace
}  // namespace veltra::handler
