// The one-pass reader against the record path (Decode, Migrate,
// restorePlayer) on the same bytes: a file it takes must give the player
// that path gives, and every file that path would read differently (keys
// out of order or repeated, an older format, a bad file) it must leave to
// that path, so the store's load gives the same player or the same error.

#include "internal/store/save_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json/json.h"
#include "common/platform/atomic_file.h"
#include "internal/savegame/codec.h"
#include "internal/savegame/gzip.h"
#include "internal/savegame/manager.h"
#include "internal/savegame/migrate.h"
#include "internal/store/client_store.h"
#include "internal/store/save_mapping.h"
#include "tests/support/server_process.h"
#include "tests/support/store/player_checks.h"

namespace veltra::store {
namespace {

// A failed pack marks the test as failed but does not stop it, so the caller still gets a string
// to go on with.
std::string Packed(const std::string& json) {
  auto bytes = savegame::Gzip(json);
  EXPECT_TRUE(bytes) << bytes.error().text;
  return bytes.value_or("");
}

// Encodes with the same JSON encoder for every record built in code, so these saves have the key
// order the encoder writes, unlike the hand-written texts below, which choose their own.
std::string SaveText(const savegame::SavegameData& data) {
  auto text = json::Encode(data);
  EXPECT_TRUE(text) << text.error().text;
  return text.value_or("");
}

// The record path's outcome for the bytes: the player, or the error the
// store reports for them.
struct RecordPath {
  // Stays null when Decode or Migrate fails; the tests use this, not the error text, to tell the
  // two outcomes apart.
  std::shared_ptr<entity::Player> player;
  std::string scenario;
  std::string error;
};

// Runs the steps in the order a load needs: the bytes are decoded, the record is migrated, and
// only a record that passed both is turned into a player. The prefixes "read save: " and "migrate
// save: " are part of the expected result, because the test below compares the store's whole error
// text with this one.
RecordPath ThroughRecord(std::string_view bytes) {
  auto data = savegame::Decode(bytes);
  if (!data) return {.error = "read save: " + data.error().text};
  if (auto migrated = savegame::Migrate(*data); !migrated) return {.error = "migrate save: " + migrated.error().text};
  return {.player = restorePlayer(data->Player), .scenario = data->ScenarioID};
}

// A save of one player "p1" whose worlds member is `worlds`.
std::string WithWorlds(const std::string& worlds, const std::string& version = R"("version":1,)") {
  // The version argument carries its own trailing comma, so passing an empty text drops the member
  // and still leaves valid JSON: the document then starts {"player":. The two braces at the end
  // close the player and the document, so `worlds` must be a complete JSON value.
  return "{" + version +
         R"("player":{"id":"p1","username":"u","rootWorldId":"p1_root","currentWorldId":"p1_root","worlds":)" +
         worlds + "}}";
}

// A save whose root world's workflow has these buildings and connections.
std::string WithFlow(const std::string& buildings, const std::string& connections = "{}") {
  // The three closing braces end the workflow, the world and the worlds object; WithWorlds adds
  // the last two. Both arguments go in as raw JSON, which lets a case repeat keys or put them in
  // an order that an encoder working from a map could not produce.
  return WithWorlds(R"({"p1_root":{"id":"p1_root","name":"主世界","playerId":"p1","workflow":{"buildings":)" +
                    buildings + R"(,"connections":)" + connections + "}}}");
}

// The scenario is set on the record afterwards because buildSavegameData is given only the player
// here.
std::string RichSave() {
  auto data = buildSavegameData(*testing::RichPlayer());
  data.ScenarioID = "sandbox";
  return SaveText(data);
}

// `json` is the text before packing, so a case can break the document itself while the gzip layer
// around it stays whole.
struct Case {
  const char* name;
  std::string json;
  bool taken;  // read in one pass; otherwise left to the record path
};

// Each case is read three ways from the same bytes: by the record path, which sets the
// expectation, by the one-pass reader, and by the store from a file. A failed ASSERT ends the
// whole test, so the cases after it do not run.
TEST(SaveReaderTest, GivesTheRecordPathsPlayerOrLeavesTheFileToIt) {
  // Order is judged on the map keys, not on the ids inside: keys a, b, c with ids x, x, y are
  // taken, while keys b, a are left even when both hold id x. In the conveyor case c1 and c2 name
  // no ports, so both claim the same pair between a and b, and c3 ends at a building that is not
  // there. The amount 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. The cut at
  // 40 characters falls inside the "username" key.
  const std::vector<Case> cases = {
      {"every saved field, three worlds, a scenario", RichSave(), true},
      {"keys left out are empty, not a new building's defaults",
       WithFlow(R"({"n":null,"s":{"id":"s","type":"storage_access","x":1.5,"y":-2}})"), true},
      {"null members keep their empty values",
       WithWorlds(R"({"p1_root":{"id":"p1_root","inventory":null,"workflow":{"buildings":{"b":{"id":"b","type":null,)"
                  R"("level":null,"inputBuffer":null,"inputPorts":null,"craftProgress":null}},"connections":null}}})"),
       true},
      {"members in another letter case, unknown members skipped",
       WithFlow(R"({"b":{"ID":"b","Type":"producer","LEVEL":2,"extra":{"a":[1,{"b":[]}],"c":null},"x":1,)"
                R"("OutputBuffer":{"plate":3}}})"),
       true},
      {"two keys for one id: the later key's building stays",
       WithFlow(R"({"a":{"id":"x","level":1},"b":{"id":"x","level":2},"c":{"id":"y"}})",
                R"({"k1":{"id":"c","sourceBuildingId":"x","targetBuildingId":"y"},)"
                R"("k2":{"id":"c","sourceBuildingId":"y","targetBuildingId":"x"}})"),
       true},
      {"conveyors repaired: a missing end, a port pair taken twice",
       WithFlow(R"({"a":{"id":"a"},"b":{"id":"b"}})",
                R"({"c1":{"id":"c1","sourceBuildingId":"a","targetBuildingId":"b","resourceId":"ore"},)"
                R"("c2":{"id":"c2","sourceBuildingId":"a","targetBuildingId":"b","resourceId":"coal"},)"
                R"("c3":{"id":"c3","sourceBuildingId":"a","targetBuildingId":"gone"}})"),
       true},
      {"numbers bounded, a gate into its own world unlinked, a parent cycle cut",
       WithWorlds(R"({"p1_root":{"id":"p1_root","workflow":{"buildings":{"g":{"id":"g","type":"world_gate",)"
                  R"("linkedWorldId":"p1_root","mirrorBuildingId":"m","craftProgress":7,)"
                  R"("inputBuffer":{"iron":9007199254740993,"ore":-9007199254740993}}}}},)"
                  R"("w1":{"id":"w1","parentWorldId":"w2"},"w2":{"id":"w2","parentWorldId":"w1"}})"),
       true},
      {"building keys out of order", WithFlow(R"({"b":{"id":"b"},"a":{"id":"a"}})"), false},
      {"building keys out of order under one id", WithFlow(R"({"b":{"id":"x","level":2},"a":{"id":"x","level":1}})"),
       false},
      {"connection keys out of order",
       WithFlow(R"({"a":{"id":"a"},"b":{"id":"b"}})",
                R"({"k2":{"id":"c2","sourceBuildingId":"a","targetBuildingId":"b"},)"
                R"("k1":{"id":"c1","sourceBuildingId":"a","targetBuildingId":"b"}})"),
       false},
      {"amount keys out of order", WithFlow(R"({"b":{"id":"b","inputBuffer":{"z":1,"a":2}}})"), false},
      {"an amount key twice", WithFlow(R"({"b":{"id":"b","inputBuffer":{"a":1,"a":2}}})"), false},
      {"world keys out of order", WithWorlds(R"({"p1_root":{"id":"p1_root"},"w2":{"id":"w2"},"w1":{"id":"w1"}})"), false},
      {"one field under two spellings", WithFlow(R"({"b":{"id":"b","level":1,"Level":2}})"), false},
      {"a field of the wrong type", WithFlow(R"({"b":{"id":"b","level":"high"}})"), false},
      {"a whole number written as a fraction", WithFlow(R"({"b":{"id":"b","level":2.0}})"), false},
      {"no version", WithWorlds("{}", ""), false},
      {"version 0", WithWorlds("{}", R"("version":0,)"), false},
      {"text after the document", WithWorlds("{}") + " {}", false},
      {"cut short", WithWorlds("{}").substr(0, 40), false},
  };
  // One folder, manager and store serve all cases, and each case writes its bytes over the same
  // slot before the store reads it.
  test_support::TempDir dir;
  auto mgr = savegame::NewManager(dir.Path() / "saves");
  ASSERT_TRUE(mgr);
  auto clientStore = NewClientStore(*mgr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = Packed(c.json);
    const RecordPath want = ThroughRecord(bytes);
    auto straight = ReadSaveIntoModel(bytes);
    // Checked in both directions: taking a file that should be left fails the case, and so does
    // leaving one that should be taken. Without the second half, a reader that refused everything
    // would pass, since the store would still give the right player.
    EXPECT_EQ(straight.has_value(), c.taken);
    if (straight) {
      // Guards the dereference below, and also fails when the reader accepts bytes that the record
      // path rejects.
      ASSERT_TRUE(want.player) << want.error;
      EXPECT_EQ(straight->ScenarioID, want.scenario);
      testing::ExpectSameSavedState(*want.player, *straight->Player);
    }

    // The store reads the file the same way, whichever path it takes.
    ASSERT_TRUE(platform::WriteFileWithBackup((*mgr)->savePath("slot"), bytes));
    auto read = clientStore->ReadFromSave("slot");
    // The branch follows what the record path gave, not c.taken: a file the one-pass reader leaves
    // may still load, so "left" and "fails" are separate outcomes.
    if (!want.player) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().text, want.error);
      continue;
    }
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(read->ScenarioID, want.scenario);
    testing::ExpectSameSavedState(*want.player, *read->Player);
  }
}

// Worlds big enough to be indexed and repaired side by side, each with
// conveyors to mend, come out as the record path makes them one by one.
TEST(SaveReaderTest, BigWorldsFinishedSideBySide) {
  // The root world counts as one of these, so the loop from 1 adds a single further world.
  constexpr int kWorlds = 2;
  constexpr int kBuildings = 12'000;
  auto p = entity::NewPlayer("p1", "u", "");
  for (int w = 1; w < kWorlds; ++w) {
    p->AddWorld(entity::NewWorld("w" + std::to_string(w), "w", "p1", p->RootWorldID));
  }
  for (const auto& world : p->GetAllWorlds()) {
    auto& flow = *world->Workflow;
    for (int i = 0; i < kBuildings; ++i) {
      auto b = entity::NewBuilding("b" + std::to_string(i), "producer", i, -i);
      // Position and amount both follow the index (b5 stands at 5, -5 and holds 5 ore), so a
      // building swapped with another shows up in the comparison.
      b->InputBuffer = {{"ore", i}};
      flow.AddBuilding(std::move(b));
    }
    // Links the buildings in one chain, b0 to b1 up to b11998 to b11999. Each building is a source
    // at most once and a target at most once, so port 0 on both ends never gives the same pair
    // twice and every AddConnection must succeed.
    for (int i = 0; i + 1 < kBuildings; ++i) {
      const std::string from = "b" + std::to_string(i), to = "b" + std::to_string(i + 1);
      ASSERT_TRUE(flow.AddConnection(entity::NewConnection("c" + std::to_string(i), from, to, 0, 0, "ore")));
    }
  }
  // The damage is done to the record, after the player has been mapped, so it reaches the file
  // without passing through AddConnection.
  auto data = buildSavegameData(*p);
  for (auto& [key, world] : data.Player.Worlds) {
    auto& conns = world.Workflow.Connections;
    // The first extra conveyor ends at a building that does not exist. The second repeats b0 port
    // 0 to b1 port 0, which c0 already holds, with another resource so that it shows which of the
    // two was kept.
    conns.emplace("x_gone", savegame::ConnectionData{"x_gone", "b0", "nowhere", 0, 0, "ore"});
    conns.emplace("x_twice", savegame::ConnectionData{"x_twice", "b0", "b1", 0, 0, "coal"});
    auto& gate = world.Workflow.Buildings.at("b7");
    gate.Type = "world_gate";
    // The key of the world being changed, so the gate links to the world it stands in.
    gate.LinkedWorldID = key;
  }
  const std::string bytes = Packed(SaveText(data));
  const RecordPath want = ThroughRecord(bytes);
  ASSERT_TRUE(want.player) << want.error;
  auto straight = ReadSaveIntoModel(bytes);
  // The file has to be taken here: if it were left to the record path, nothing done side by side
  // would be tested.
  ASSERT_TRUE(straight);
  testing::ExpectSameSavedState(*want.player, *straight->Player);
  testing::ExpectRunnable(*straight->Player);
}

}  // namespace
}  // namespace veltra::store
