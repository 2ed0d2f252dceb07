/*
 * These tests follow the player settings from file to memory and back. LoadSettings lays the
 * file's values over DefaultSettings, Settings keeps them together with a path, and Save writes
 * them out as indented JSON. Clamping into range is a separate step, Validate, which loading does
 * not apply. JSON decoding on its own starts from zero instead of the defaults, and the last test
 * keeps the two apart.
 */
#include "internal/config/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "common/json/json.h"
#include "tests/support/scratch_dir.h"

namespace veltra::config {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using test_support::ReadAll;
using test_support::ScratchDir;

// Compared with the saved file byte for byte, so key order, two-space indent and the missing final
// newline all matter.
constexpr const char* kDefaultFile =
    "{\n"
    "  \"fullscreen\": false,\n"
    "  \"masterVolume\": 80,\n"
    "  \"musicVolume\": 70,\n"
    "  \"sfxVolume\": 80,\n"
    "  \"showMinimap\": true,\n"
    "  \"autosaveInterval\": 1\n"
    "}";

// Gives the defaults with a few fields changed. The parameter is a plain function pointer, so only
// lambdas without captures can be passed.
SettingsValues With(void (*change)(SettingsValues&)) {
  SettingsValues v = DefaultSettings();
  change(v);
  return v;
}

TEST(SettingsTest, Defaults) {
  const SettingsValues d = DefaultSettings();
  EXPECT_FALSE(d.Fullscreen);
  EXPECT_EQ(d.MasterVolume, 80);
  EXPECT_EQ(d.MusicVolume, 70);
  EXPECT_EQ(d.SfxVolume, 80);
  EXPECT_TRUE(d.ShowMinimap);
  EXPECT_EQ(d.AutosaveInterval, 1);
}

TEST(LoadSettingsTest, MissingFileGivesDefaultsBoundToIt) {
  ScratchDir tmp;
  const auto s = LoadSettings(tmp.String());
  ASSERT_TRUE(s) << s.error().text;
  EXPECT_EQ((*s)->Path(), tmp.String() + "/settings.json");
  EXPECT_EQ((*s)->Get(), DefaultSettings());
  EXPECT_FALSE(fs::exists(tmp.Path() / "settings.json"));  // loading writes nothing
}

TEST(LoadSettingsTest, FileValuesOverTheDefaults) {
  // Each expected value starts from the defaults, which shows that keys missing from the file keep
  // theirs. A null, whether for one key or for the whole document, also leaves the defaults in
  // place.
  const struct {
    const char* name;
    const char* text;
    SettingsValues want;
  } cases[] = {
      {"one key", R"({"masterVolume": 30})", With([](SettingsValues& v) { v.MasterVolume = 30; })},
      // Loaded values are served as they stand until an update validates new ones.
      {"out of range kept",
       R"({"masterVolume": 500, "musicVolume": -3, "sfxVolume": 101, "autosaveInterval": 1000})",
       With([](SettingsValues& v) {
         v.MasterVolume = 500;
         v.MusicVolume = -3;
         v.SfxVolume = 101;
         v.AutosaveInterval = 1000;
       })},
      {"null and unknown keys", R"({"fullscreen": null, "showMinimap": false, "theme": "dark"})",
       With([](SettingsValues& v) { v.ShowMinimap = false; })},
      {"key case ignored", R"({"FullScreen": true})",
       With([](SettingsValues& v) { v.Fullscreen = true; })},
      {"null document", "null", DefaultSettings()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir tmp;
    tmp.Write("settings.json", c.text);
    const auto s = LoadSettings(tmp.String());
    ASSERT_TRUE(s) << s.error().text;
    EXPECT_EQ((*s)->Get(), c.want);
  }
}

TEST(LoadSettingsTest, BrokenFilesAreErrors) {
  // An empty file is an error, although a file holding just null is accepted. Wrong types are not
  // converted: "80" is no number, 1.5 is no whole number and 1 is no flag.
  for (const char* text : {"{\"masterVolume\": 30", "", R"({"masterVolume": "80"})",
                           R"({"musicVolume": 1.5})", R"({"fullscreen": 1})", "[]"}) {
    SCOPED_TRACE(text);
    ScratchDir tmp;
    tmp.Write("settings.json", text);
    const auto s = LoadSettings(tmp.String());
    ASSERT_FALSE(s);
    EXPECT_THAT(s.error().text, HasSubstr("parse " + tmp.String() + "/settings.json: "));
  }
  // A folder under the settings file's name must give an error and not the defaults that a missing
  // file gives.
  ScratchDir tmp;
  fs::create_directory(tmp.Path() / "settings.json");
  EXPECT_FALSE(LoadSettings(tmp.String()));
}

TEST(SettingsTest, ValidateClampsIntoRange) {
  // Volumes are held between 0 and 100, both ends included. INT64_MIN checks that even the lowest
  // possible input ends at 0.
  const struct {
    std::int64_t in, want;
  } volumes[] = {{-5, 0}, {0, 0}, {50, 50}, {100, 100}, {250, 100}, {INT64_MIN, 0}};
  for (const auto& c : volumes) EXPECT_EQ(clampVolume(c.in), c.want) << c.in;

  // Only the numbers may change: -5 becomes 0, 250 becomes 100 and 50 stays. The autosave interval
  // has its own upper limit, so 120 becomes 99 and not 100.
  SettingsValues v{.Fullscreen = true, .MasterVolume = -5, .MusicVolume = 50, .SfxVolume = 250,
                   .ShowMinimap = false, .AutosaveInterval = 120};
  v.Validate();
  EXPECT_EQ(v, (SettingsValues{.Fullscreen = true, .MasterVolume = 0, .MusicVolume = 50,
                               .SfxVolume = 100, .ShowMinimap = false, .AutosaveInterval = 99}));
  v.AutosaveInterval = -1;
  v.Validate();
  EXPECT_EQ(v.AutosaveInterval, 0);
}

TEST(SettingsTest, SaveWritesTheIndentedLayout) {
  ScratchDir tmp;
  // The folder does not exist yet, so Save has to create it.
  const std::string dir = tmp.String() + "/veltra-client";
  Settings s(SettingsPath(dir), DefaultSettings());
  ASSERT_TRUE(s.Save());
  EXPECT_EQ(ReadAll(s.Path()), kDefaultFile);
  EXPECT_FALSE(fs::exists(s.Path() + ".tmp"));

  // Set takes the whole record, so all six fields are given. The numbers lie within their ranges,
  // some right at the limit, and must reach the file unchanged.
  s.Set({.Fullscreen = true, .MasterVolume = 5, .MusicVolume = 0, .SfxVolume = 100,
         .ShowMinimap = false, .AutosaveInterval = 99});
  ASSERT_TRUE(s.Save());
  EXPECT_EQ(ReadAll(s.Path()),
            "{\n  \"fullscreen\": true,\n  \"masterVolume\": 5,\n  \"musicVolume\": 0,\n"
            "  \"sfxVolume\": 100,\n  \"showMinimap\": false,\n  \"autosaveInterval\": 99\n}");
  const auto again = LoadSettings(dir);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->Get(), s.Get());
}

// The start-up's recovery: a file that fails to load is replaced with the
// defaults, and later saves go to the same file.
TEST(SettingsTest, CorruptFileIsReplacedByTheDefaultsBoundToIt) {
  ScratchDir tmp;
  tmp.Write("settings.json", "{\"masterVolume\": ");
  ASSERT_FALSE(LoadSettings(tmp.String()));

  // The object is built directly from the path and the defaults, since the failed load returned
  // none.
  Settings s(SettingsPath(tmp.String()), DefaultSettings());
  ASSERT_TRUE(s.Save());
  EXPECT_EQ(ReadAll(tmp.Path() / "settings.json"), kDefaultFile);

  s.Set(With([](SettingsValues& v) { v.MusicVolume = 10; }));
  ASSERT_TRUE(s.Save());
  // Reading the folder again proves that the second save went to the same file: a music volume of
  // 70 would mean that only the first one arrived.
  const auto loaded = LoadSettings(tmp.String());
  ASSERT_TRUE(loaded) << loaded.error().text;
  EXPECT_EQ((*loaded)->Get().MusicVolume, 10);
}

TEST(SettingsTest, FailedSaveKeepsTheValuesInMemory) {
  ScratchDir tmp;
  tmp.Write("blocker", "x");
  // "blocker" is a file, so no settings file can be created beneath it. The failed save must not
  // roll the value back to the default of 80.
  Settings s(SettingsPath(tmp.String() + "/blocker"), DefaultSettings());
  s.Set(With([](SettingsValues& v) { v.SfxVolume = 3; }));
  EXPECT_FALSE(s.Save());
  EXPECT_EQ(s.Get().SfxVolume, 3);
}

// The six keys are also the payload of the settings replies; a request that
// omits a member leaves it zero.
TEST(SettingsTest, RequestRecordStartsFromZero) {
  const auto req = json::Decode<SettingsValues>(std::string_view(R"({"fullscreen": true})"));
  ASSERT_TRUE(req);
  // MasterVolume is 0 here and not 80, so a decoded record can't be taken as a set of changes on
  // top of the defaults.
  EXPECT_EQ(*req, (SettingsValues{.Fullscreen = true}));
  // Here the same keys come in the same order as in the file, but without any spaces or line
  // breaks.
  EXPECT_EQ(json::Encode(DefaultSettings()).value(),
            R"({"fullscreen":false,"masterVolume":80,"musicVolume":70,"sfxVolume":80,)"
            R"("showMinimap":true,"autosaveInterval":1})");
}

}  // namespace
}  // namespace veltra::config
