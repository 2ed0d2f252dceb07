/*
 * Checks the savegame format in both directions: Encode turns a record into JSON and packs it as
 * gzip, and Decode unpacks and reads it back. RichRecord and RichBuilding supply well-filled data,
 * and the ExpectSame helpers compare records field by field, from world to building to port. Other
 * tests pin the exact bytes and key order, or feed Decode and Gunzip damaged, split or oversized
 * input and check which step reports the error.
 */
#include "internal/savegame/codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <limits>
#include <string>

#include "internal/savegame/gzip.h"

namespace veltra::savegame {
namespace {

// Gives every field that ExpectSameBuilding compares a non-empty, non-zero value, so that keys
// left out for empty values are all written. A new field of BuildingData has to be added here, in
// ExpectSameBuilding and in the key list of EveryBuildingKeyInOrderWhenSet, or these tests will
// not notice its loss.
BuildingData RichBuilding() {
  BuildingData b;
  b.ID = "b1";
  b.Type = "PRODUCER";
  b.BuildingDefID = "smelter";
  b.Level = 3;
  b.X = 12.5;
  b.Y = -4;
  b.Status = "working";
  // The negative amount has to survive: the codec stores amounts as they are and does not tidy
  // them.
  b.InputBuffer = {{"ore", 4}, {"coal", -2}};
  b.OutputBuffer = {{"ingot", 9}};
  b.ResourceType = "ore";
  b.BoundRecipe = "smelt_iron";
  b.CraftProgress = 0.25;
  b.CraftAccum = 1.5;
  b.CraftStartTime = 1765000000123;
  b.StorageMode = "filter";
  b.ResourceFilter = "ingot";
  b.TechID = "t_iron";
  b.ResearchProgress = 0.75;
  b.ResearchAccum = 2.25;
  b.ConsumedResources = {{"paper", 7}};
  b.Capacity = 500;
  b.Stored = {{"ingot", 120}};
  b.IsManualActive = true;
  b.ManualConsumedInputs = {{"wood", 1}};
  b.LinkedWorldID = "p1_w2";
  b.MirrorBuildingID = "b9";
  // The three ports cover a port without a mirror, one with both ids and one with neither.
  b.InputPorts = {{"in0", "ore", ""}, {"in1", "coal", "m1"}, {"in2", "", ""}};
  b.OutputPorts = {{"out0", "ingot", "m2"}};
  b.MaintenanceProgress = 0.5;
  b.MaintenanceAccum = 3;
  b.MaintenanceBuffer = {{"oil", 2}};
  b.MaintenanceStartTime = 1765000000456;
  b.MaintenancePaused = true;
  return b;
}

// Builds a player with two linked worlds. Between them they cover a full building, a nearly empty
// one, a connection, and worlds with and without a parent, inventory and buildings.
SavegameData RichRecord() {
  SavegameData d;
  d.Version = SaveVersion;
  PlayerData& p = d.Player;
  p.ID = "p1";
  p.Username = "玩家 <one> & two";
  p.RootWorldID = "p1_root";
  p.CurrentWorldID = "p1_w2";
  // A flag set to false must come back as an entry with false, not disappear.
  p.UnlockedTechs = {{"t_iron", true}, {"t_steel", false}};
  p.UnlockedRecipes = {{"smelt_iron", true}};
  p.UnlockedBuildings = {{"smelter", true}, {"gate", true}};
  p.AppliedUpgrades = {{"u_speed", true}};
  p.ActiveResearch = ResearchProgressData{"t_steel", 4};

  WorldData root;
  root.ID = "p1_root";
  root.Name = "主世界";
  root.PlayerID = "p1";
  root.Inventory = {{"ore", 100}, {"debt", -5}};
  root.CreatedAt = 1765000000000;
  root.Workflow.Buildings["b1"] = RichBuilding();
  // Leaves most fields at their defaults, so the round trip also shows that left-out keys read
  // back as those defaults.
  BuildingData plain;
  plain.ID = "b2";
  plain.Type = "STORAGE";
  plain.BuildingDefID = "chest";
  root.Workflow.Buildings["b2"] = plain;
  root.Workflow.Connections["c1"] = {"c1", "b1", "b2", 0, 1, "ingot"};

  WorldData child;
  child.ID = "p1_w2";
  child.Name = "子世界";
  child.PlayerID = "p1";
  child.ParentWorldID = "p1_root";
  child.CreatedAt = 1765000000999;
  p.Worlds = {{"p1_root", root}, {"p1_w2", child}};
  return d;
}

// The size check guards the indexing below. A failed ASSERT leaves only this helper, so the caller
// goes on to compare the remaining fields.
void ExpectSamePorts(const std::vector<PortData>& a, const std::vector<PortData>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].PortID, b[i].PortID) << i;
    EXPECT_EQ(a[i].ResourceID, b[i].ResourceID) << i;
    EXPECT_EQ(a[i].MirrorPortID, b[i].MirrorPortID) << i;
  }
}

void ExpectSameBuilding(const BuildingData& a, const BuildingData& b) {
  // Adds the building's id to each failure message, as the same checks run for many buildings.
  SCOPED_TRACE(a.ID);
  EXPECT_EQ(a.ID, b.ID);
  EXPECT_EQ(a.Type, b.Type);
  EXPECT_EQ(a.BuildingDefID, b.BuildingDefID);
  EXPECT_EQ(a.Level, b.Level);
  EXPECT_EQ(a.X, b.X);
  EXPECT_EQ(a.Y, b.Y);
  EXPECT_EQ(a.Status, b.Status);
  EXPECT_EQ(a.InputBuffer, b.InputBuffer);
  EXPECT_EQ(a.OutputBuffer, b.OutputBuffer);
  EXPECT_EQ(a.ResourceType, b.ResourceType);
  EXPECT_EQ(a.BoundRecipe, b.BoundRecipe);
  EXPECT_EQ(a.CraftProgress, b.CraftProgress);
  EXPECT_EQ(a.CraftAccum, b.CraftAccum);
  EXPECT_EQ(a.CraftStartTime, b.CraftStartTime);
  EXPECT_EQ(a.StorageMode, b.StorageMode);
  EXPECT_EQ(a.ResourceFilter, b.ResourceFilter);
  EXPECT_EQ(a.TechID, b.TechID);
  EXPECT_EQ(a.ResearchProgress, b.ResearchProgress);
  EXPECT_EQ(a.ResearchAccum, b.ResearchAccum);
  EXPECT_EQ(a.ConsumedResources, b.ConsumedResources);
  EXPECT_EQ(a.Capacity, b.Capacity);
  EXPECT_EQ(a.Stored, b.Stored);
  EXPECT_EQ(a.IsManualActive, b.IsManualActive);
  EXPECT_EQ(a.ManualConsumedInputs, b.ManualConsumedInputs);
  EXPECT_EQ(a.LinkedWorldID, b.LinkedWorldID);
  EXPECT_EQ(a.MirrorBuildingID, b.MirrorBuildingID);
  ExpectSamePorts(a.InputPorts, b.InputPorts);
  ExpectSamePorts(a.OutputPorts, b.OutputPorts);
  EXPECT_EQ(a.MaintenanceProgress, b.MaintenanceProgress);
  EXPECT_EQ(a.MaintenanceAccum, b.MaintenanceAccum);
  EXPECT_EQ(a.MaintenanceBuffer, b.MaintenanceBuffer);
  EXPECT_EQ(a.MaintenanceStartTime, b.MaintenanceStartTime);
  EXPECT_EQ(a.MaintenancePaused, b.MaintenancePaused);
}

void ExpectSameWorld(const WorldData& a, const WorldData& b) {
  SCOPED_TRACE(a.ID);
  EXPECT_EQ(a.ID, b.ID);
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a.PlayerID, b.PlayerID);
  EXPECT_EQ(a.ParentWorldID, b.ParentWorldID);
  EXPECT_EQ(a.Inventory, b.Inventory);
  EXPECT_EQ(a.CreatedAt, b.CreatedAt);
  // Equal sizes plus every key of a being found in b mean that the key sets are the same, so an
  // extra building in b cannot slip through.
  ASSERT_EQ(a.Workflow.Buildings.size(), b.Workflow.Buildings.size());
  for (const auto& [key, building] : a.Workflow.Buildings) {
    ASSERT_TRUE(b.Workflow.Buildings.contains(key)) << key;
    ExpectSameBuilding(building, b.Workflow.Buildings.at(key));
  }
  ASSERT_EQ(a.Workflow.Connections.size(), b.Workflow.Connections.size());
  for (const auto& [key, c] : a.Workflow.Connections) {
    ASSERT_TRUE(b.Workflow.Connections.contains(key)) << key;
    const ConnectionData& d = b.Workflow.Connections.at(key);
    EXPECT_EQ(c.ID, d.ID);
    EXPECT_EQ(c.SourceBuildingID, d.SourceBuildingID);
    EXPECT_EQ(c.TargetBuildingID, d.TargetBuildingID);
    EXPECT_EQ(c.SourcePortIndex, d.SourcePortIndex);
    EXPECT_EQ(c.TargetPortIndex, d.TargetPortIndex);
    EXPECT_EQ(c.ResourceID, d.ResourceID);
  }
}

// Does not end the run: a failure is recorded and an empty string returned, so the caller's own
// comparisons still execute and fail as well.
std::string GunzipOrDie(const std::string& bytes) {
  auto text = Gunzip(bytes);
  EXPECT_TRUE(text.has_value()) << text.error().text;
  return text.value_or("");
}

TEST(SaveCodec, RoundTripKeepsEveryField) {
  const SavegameData in = RichRecord();
  auto bytes = Encode(in);
  ASSERT_TRUE(bytes) << bytes.error().text;
  auto out = Decode(*bytes);
  ASSERT_TRUE(out) << out.error().text;

  EXPECT_EQ(out->Version, in.Version);
  const PlayerData& a = in.Player;
  const PlayerData& b = out->Player;
  EXPECT_EQ(a.ID, b.ID);
  EXPECT_EQ(a.Username, b.Username);
  EXPECT_EQ(a.RootWorldID, b.RootWorldID);
  EXPECT_EQ(a.CurrentWorldID, b.CurrentWorldID);
  EXPECT_EQ(a.UnlockedTechs, b.UnlockedTechs);
  EXPECT_EQ(a.UnlockedRecipes, b.UnlockedRecipes);
  EXPECT_EQ(a.UnlockedBuildings, b.UnlockedBuildings);
  EXPECT_EQ(a.AppliedUpgrades, b.AppliedUpgrades);
  // Asserted before the next lines look inside the optional; a lost value ends the test here.
  ASSERT_TRUE(b.ActiveResearch.has_value());
  EXPECT_EQ(a.ActiveResearch->TechID, b.ActiveResearch->TechID);
  EXPECT_EQ(a.ActiveResearch->Progress, b.ActiveResearch->Progress);
  ASSERT_EQ(a.Worlds.size(), b.Worlds.size());
  for (const auto& [key, world] : a.Worlds) {
    ASSERT_TRUE(b.Worlds.contains(key)) << key;
    ExpectSameWorld(world, b.Worlds.at(key));
  }
}

// A record much larger than one piece of the gzip reader, with texts and
// escapes across the pieces' edges, reads as its whole text decodes.
TEST(SaveCodec, LargeFileReadsAsItsWholeText) {
  SavegameData in = RichRecord();
  // The extra buildings all go into one world, which is enough to make the text long.
  WorldData& world = in.Player.Worlds.begin()->second;
  for (int i = 0; i < 3000; ++i) {
    BuildingData b = RichBuilding();
    b.ID = "b" + std::to_string(i);
    // The run of x grows from 0 to 96 characters and starts over, so the quote, the escaped < and
    // > and the two-byte character land at shifting offsets and some meet a piece's edge.
    b.Status = std::string(static_cast<std::size_t>(i % 97), 'x') + "\"<\u00e9>" + std::to_string(i);
    // Ids such as b1 may already be in this world, so entries are replaced rather than only added.
    world.Workflow.Buildings.insert_or_assign(b.ID, std::move(b));
  }
  auto bytes = Encode(in);
  ASSERT_TRUE(bytes) << bytes.error().text;
  auto text = Gunzip(*bytes);
  ASSERT_TRUE(text);
  // Guards the premise of the test: if the record ever shrinks, this fails instead of the test
  // quietly losing its point.
  ASSERT_GT(text->size(), 1'000'000u);
  auto out = Decode(*bytes);
  ASSERT_TRUE(out) << out.error().text;
  // Compares text rather than fields: the record from Decode, encoded again, must give the
  // original JSON byte for byte. The second half does the same by way of a parsed document, so
  // both ways of reading have to agree.
  EXPECT_EQ(*json::Encode(*out), *text);
  auto viaDom = json::Parse(*text);
  ASSERT_TRUE(viaDom);
  SavegameData dom;
  ASSERT_TRUE(json::Read(*viaDom, dom));
  EXPECT_EQ(*json::Encode(dom), *text);
}

TEST(SaveCodec, FileIsOneGzipMemberWithZeroedHeader) {
  auto bytes = Encode(RichRecord());
  ASSERT_TRUE(bytes) << bytes.error().text;
  // A gzip member has at least a 10-byte header and an 8-byte trailer.
  ASSERT_GE(bytes->size(), 18u);
  // Magic, deflate, no flags, no modification time, "best compression", OS 0.
  const unsigned char want[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 2, 0};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(static_cast<unsigned char>((*bytes)[static_cast<std::size_t>(i)]), want[i]) << "header byte " << i;
  }
  // Encoding is deterministic: no time or name sneaks into the file.
  auto again = Encode(RichRecord());
  ASSERT_TRUE(again);
  EXPECT_EQ(*bytes, *again);
}

TEST(SaveCodec, WritesCompactJsonInRecordOrder) {
  SavegameData d;
  d.Version = 1;
  d.Player.ID = "p<1>&";
  d.Player.RootWorldID = "r";
  WorldData w;
  w.ID = "r";
  w.Name = "主";
  // Put in as b, a but expected as a, b: map keys are written in sorted order, while record fields
  // keep their fixed order.
  w.Inventory = {{"b", 2}, {"a", 1}};
  w.CreatedAt = 5;
  BuildingData plain;  // empty storage mode and buffers: keys left out
  plain.ID = "s";
  plain.Type = "STORAGE";
  // A whole number is written without a fraction, as 100, next to 0.5.
  plain.X = 100;
  plain.Y = 0.5;
  w.Workflow.Buildings["s"] = plain;
  d.Player.Worlds["r"] = w;
  auto bytes = Encode(d);
  ASSERT_TRUE(bytes) << bytes.error().text;
  // Not every empty value is left out. Empty username, playerId and currentWorldId are written as
  // "", and empty flag maps as {}, while an absent parent world, active research and a building's
  // optional fields have no key at all.
  EXPECT_EQ(GunzipOrDie(*bytes),
            R"({"version":1,"player":{"id":"p\u003c1\u003e\u0026","username":"","rootWorldId":"r",)"
            R"("currentWorldId":"","unlockedTechs":{},"unlockedRecipes":{},"unlockedBuildings":{},)"
            R"("appliedUpgrades":{},"worlds":{"r":{"id":"r","name":"主","playerId":"",)"
            R"("inventory":{"a":1,"b":2},"createdAt":5,"workflow":{"buildings":{"s":{"id":"s",)"
            R"("type":"STORAGE","buildingDefId":"","level":0,"x":100,"y":0.5,"status":""}},)"
            R"("connections":{}}}}}})");
}

TEST(SaveCodec, EveryBuildingKeyInOrderWhenSet) {
  SavegameData d;
  d.Player.Worlds["w"].Workflow.Buildings["b1"] = RichBuilding();
  auto bytes = Encode(d);
  ASSERT_TRUE(bytes);
  const std::string text = GunzipOrDie(*bytes);
  const char* keys[] = {
      "id", "type", "buildingDefId", "level", "x", "y", "status", "inputBuffer", "outputBuffer",
      "resourceType", "boundRecipe", "craftProgress", "craftAccum", "craftStartTime", "storageMode",
      "resourceFilter", "techId", "researchProgress", "researchAccum", "consumedResources", "capacity",
      "stored", "isManualActive", "manualConsumedInputs", "linkedWorldId", "mirrorBuildingId",
      "inputPorts", "outputPorts", "maintenanceProgress", "maintenanceAccum", "maintenanceBuffer",
      "maintenanceStartTime", "maintenancePaused"};
  // Starts at the building's own object, so that keys of the player and the world before it cannot
  // match.
  std::size_t at = text.find(R"("b1":{)");
  ASSERT_NE(at, std::string::npos);
  for (const char* key : keys) {
    // The quotes and the colon make this match a whole key: "id" is not found inside "portId", nor
    // is a value taken for a key. Searching on from the last match enforces the order, as a key
    // written too early is no longer found.
    const std::size_t next = text.find("\"" + std::string(key) + "\":", at);
    ASSERT_NE(next, std::string::npos) << key;
    // Steps past the opening quote, so the next search cannot find the same key again.
    at = next + 1;
  }
  // Inside a port, an empty mirrorPortId is written out, unlike a building's empty fields.
  EXPECT_NE(text.find(R"("inputPorts":[{"portId":"in0","resourceId":"ore","mirrorPortId":""},)"
                      R"({"portId":"in1","resourceId":"coal","mirrorPortId":"m1"},)"),
            std::string::npos);
}

TEST(SaveCodec, NotANumberIsAMarshalError) {
  SavegameData d;
  // JSON has no form for NaN, so encoding has to fail rather than write something unreadable.
  d.Player.Worlds["w"].Workflow.Buildings["b"].X = std::numeric_limits<double>::quiet_NaN();
  auto bytes = Encode(d);
  ASSERT_FALSE(bytes);
  EXPECT_TRUE(bytes.error().text.starts_with("marshal savegame: ")) << bytes.error().text;
}

// A well-formed save file body, for tests to damage or concatenate.
std::string GzipOf(const std::string& text) {
  auto bytes = Gzip(text);
  EXPECT_TRUE(bytes);
  // On failure the caller gets an empty string after the recorded error.
  return bytes.value_or("");
}

TEST(SaveCodec, ConcatenatedMembersReadAsOneStream) {
  // The JSON is cut right after "id":, so neither half parses alone. Decoding works only if the
  // reader goes on into the second member and joins both texts.
  const std::string a = GzipOf(R"({"version":2,"player":{"id":)");
  const std::string b = GzipOf(R"("p9","username":"u"}})");
  auto out = Decode(a + b);
  ASSERT_TRUE(out) << out.error().text;
  EXPECT_EQ(out->Version, 2);
  EXPECT_EQ(out->Player.ID, "p9");
  EXPECT_EQ(out->Player.Username, "u");
}

TEST(SaveCodec, MissingAndUnknownKeysAreTolerated) {
  // Key matching ignores case, so "ID" fills the id; "extra" is skipped with its whole array; and
  // a workflow without keys gives empty maps. The missing version reads as 0.
  auto out = Decode(GzipOf(R"({"player":{"ID":"p","extra":[1,2],"worlds":{"w":{"workflow":{}}}}})"));
  ASSERT_TRUE(out) << out.error().text;
  EXPECT_EQ(out->Version, 0);
  EXPECT_EQ(out->Player.ID, "p");
  EXPECT_FALSE(out->Player.ActiveResearch.has_value());
  ASSERT_TRUE(out->Player.Worlds.contains("w"));
  EXPECT_TRUE(out->Player.Worlds.at("w").Workflow.Buildings.empty());
}

TEST(SaveCodec, BadFilesFailWithTheirStep) {
  const std::string good = GzipOf(R"({"version":1})");
  std::string bad_crc = good;
  // The trailer is eight bytes, a four-byte checksum and then a four-byte length, both with the
  // low byte first. This flips bits in the first checksum byte.
  bad_crc[bad_crc.size() - 8] ^= 0x55;
  std::string bad_size = good;
  // The last byte is the highest of the length, so flipping its low bit adds 16 MiB to the stored
  // size of 13.
  bad_size[bad_size.size() - 1] ^= 0x01;
  std::string bad_data = good;
  // Index 10 is the first byte after the header, where the deflate data begins.
  bad_data[10] = static_cast<char>(0xff);  // reserved block type
  std::string deep(100, '[');

  struct Case {
    const char* name;
    std::string bytes;
    const char* prefix;
  };
  // The prefix names the step that failed. A bad or incomplete 10-byte header fails while the
  // reader is created; with a whole header, trouble in the data, the trailer or what follows them
  // is a read error; and only text that unpacks cleanly reaches the JSON step. Strings with zero
  // bytes inside are given a length, as they would otherwise end at the first zero.
  const Case cases[] = {
      {"empty file", "", "create gzip reader: "},
      {"truncated header", good.substr(0, 5), "create gzip reader: "},
      {"not gzip", "PK\x03\x04 zip file here", "create gzip reader: "},
      {"zlib stream, not gzip", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8), "create gzip reader: "},
      {"reserved flags", std::string("\x1f\x8b\x08\xe0\0\0\0\0\0\0", 10) + good.substr(10), "create gzip reader: "},
      {"truncated stream", good.substr(0, good.size() - 4), "read gzip: "},
      {"header only", good.substr(0, 10), "read gzip: "},
      {"wrong checksum", bad_crc, "read gzip: "},
      {"wrong length", bad_size, "read gzip: "},
      {"damaged deflate data", bad_data, "read gzip: "},
      {"garbage after a member", good + "garbage!!", "read gzip: "},
      {"text that is not JSON", GzipOf("this is not json"), "unmarshal savegame: "},
      {"JSON that is not an object", GzipOf("[1,2]"), "unmarshal savegame: "},
      {"wrong type for version", GzipOf(R"({"version":"1"})"), "unmarshal savegame: "},
      {"fraction for an integer", GzipOf(R"({"version":1.5})"), "unmarshal savegame: "},
      {"nesting past the limit", GzipOf(deep), "unmarshal savegame: "},
  };
  for (const Case& c : cases) {
    auto out = Decode(c.bytes);
    ASSERT_FALSE(out) << c.name;
    // Only the prefix is compared, as the rest of the message depends on the kind of damage.
    EXPECT_TRUE(out.error().text.starts_with(c.prefix)) << c.name << ": " << out.error().text;
  }
}

TEST(SaveCodec, EmptyFileSaysEOF) {
  auto out = Decode("");
  ASSERT_FALSE(out);
  // Here the whole text is fixed, so an empty file can be told from one with a broken header.
  EXPECT_EQ(out.error().text, "create gzip reader: EOF");
}

TEST(SaveCodec, DecompressedSizeIsBounded) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::string zeros(2 * kMiB, '\0');
  const std::string bomb = GzipOf(zeros);
  // Shows that the input is a real case of the problem: 2 MiB packed into less than 8 KiB, so the
  // size of the file says nothing about the size of its contents.
  ASSERT_LT(bomb.size(), 8192u);
  // The second argument is the bound in bytes; the text is twice as long.
  auto small = Gunzip(bomb, kMiB);
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error().text, "read gzip: decompressed data exceeds 1 MiB");
  // Exactly at the bound is fine; across members the total counts.
  EXPECT_TRUE(Gunzip(bomb, zeros.size()));
  // The first member fits with one byte to spare, so only a total kept across members catches the
  // second. The bound of 2097153 bytes is reported as 2 MiB, rounded down.
  auto two = Gunzip(bomb + bomb, zeros.size() + 1);
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error().text, "read gzip: decompressed data exceeds 2 MiB");
}

}  // namespace
}  // namespace veltra::savegame
