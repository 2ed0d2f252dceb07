/*
 * These tests check how scenario folders are found and reported. ScanScenarios goes through the
 * data folder and then the mods folder, while scanDir handles one of them and returns an error if
 * it can't be listed. Each subfolder with a readable About/About.yaml gives one entry; problems
 * with a single subfolder become a warning and do not stop the scan. The order of entries and log
 * lines is part of what is checked, so the tests compare by index.
 */
#include "internal/config/scenario_scanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/scratch_dir.h"

namespace veltra::config {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;
using test_support::PlainLog;
using test_support::ScratchDir;

// VELTRA_FIXTURES_DIR has to be defined by the build. The two paths below are built from this
// string, which works because globals within one source file are initialised in the order they are
// written.
const std::string kFixtures = std::string(VELTRA_FIXTURES_DIR) + "/scenario";
const std::string kData = kFixtures + "/Data";
const std::string kMods = kFixtures + "/Mods";

TEST(ScanScenariosTest, ListsDataThenModsWithPathsAndLogLines) {
  // The log must exist before the scan starts, or the scan's lines would not be captured.
  PlainLog log;
  const auto scenarios = ScanScenarios(kData, kMods);

  // This has to stop the test on a mismatch, since the loop below runs over the scenarios and
  // would read past the end of the four expected rows.
  ASSERT_EQ(scenarios.size(), 4u);
  struct Want {
    std::string id, name, source, dir, preview;
    bool required;
  };
  // "frontier" appears twice: the scan keeps both folders with the same id and leaves the choice
  // to FindScenario.
  const Want want[] = {
      {"base", "Base Game", "data", kData + "/Base", "", true},
      {"frontier", "Frontier", "data", kData + "/frontier", "", false},
      {"alpha", "Alpha Mod", "mods", kMods + "/alpha", "Mods/alpha/About/Preview.png", false},
      {"frontier", "Frontier Remix", "mods", kMods + "/gamma", "", false},
  };
  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(scenarios[i].ID, want[i].id);
    EXPECT_EQ(scenarios[i].Name, want[i].name);
    EXPECT_EQ(scenarios[i].Source, want[i].source);
    EXPECT_EQ(scenarios[i].DirPath, want[i].dir);
    EXPECT_EQ(scenarios[i].PreviewPath, want[i].preview);
    EXPECT_EQ(scenarios[i].Required, want[i].required);
  }
  EXPECT_EQ(scenarios[1].Description, "A colony at the edge of the map.");
  EXPECT_EQ(scenarios[1].Author, "Veltra Team");
  EXPECT_EQ(scenarios[1].Version, "1.2");
  EXPECT_EQ(scenarios[2].Version, "0.3");  // a number is kept as written

  const auto lines = log.Lines();
  // Four lines report scenarios and one reports beta, whose warning stands between alpha and
  // gamma, where the folder comes up in the scan.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "[SCANNER] Found scenario: Base Game (base) from data");
  EXPECT_EQ(lines[1], "[SCANNER] Found scenario: Frontier (frontier) from data");
  EXPECT_EQ(lines[2], "[SCANNER] Found scenario: Alpha Mod (alpha) from mods");
  EXPECT_THAT(lines[3], StartsWith("[SCANNER] Warning: skip beta (no About.yaml): open " + kMods +
                                   "/beta/About/About.yaml: "));
  EXPECT_EQ(lines[4], "[SCANNER] Found scenario: Frontier Remix (frontier) from mods");
}

TEST(ScanScenariosTest, DataFolderScenarioWinsARepeatedId) {
  PlainLog log;
  const auto scenarios = ScanScenarios(kData, kMods);
  // The list holds this id at index 1 from the data folder and at index 3 from the mods folder,
  // and the earlier one must be returned.
  const auto found = FindScenario(scenarios, "frontier");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->DirPath, kData + "/frontier");
  EXPECT_FALSE(FindScenario(scenarios, "Frontier"));  // ids match exactly
  EXPECT_FALSE(FindScenario(scenarios, ""));
}

TEST(ScanScenariosTest, UnlistableFolderIsLoggedAndTheOtherStillScanned) {
  ScratchDir tmp;
  const std::string missing = tmp.String() + "/nowhere";
  {
    PlainLog log;
    const auto scenarios = ScanScenarios(missing, kMods);
    ASSERT_EQ(scenarios.size(), 2u);
    EXPECT_EQ(scenarios[0].ID, "alpha");
    EXPECT_THAT(log.Lines().front(), StartsWith("[SCANNER] Warning: scan data dir " + missing +
                                                ": read dir " + missing + ": "));
  }
  {
    PlainLog log;
    EXPECT_EQ(ScanScenarios(kData, missing).size(), 2u);
    EXPECT_THAT(log.Lines().back(), StartsWith("[SCANNER] Warning: scan mods dir " + missing));
  }
  {
    PlainLog log;
    // An empty path means there is nothing to scan, so it gives no warning, unlike a path that is
    // set but missing.
    EXPECT_TRUE(ScanScenarios("", "").empty());
    EXPECT_TRUE(log.Lines().empty());
  }
}

TEST(ScanDirTest, FailsWhenTheFolderCannotBeListed) {
  ScratchDir tmp;
  tmp.Write("plain-file", "x");
  for (const std::string& dir : {tmp.String() + "/nowhere", tmp.String() + "/plain-file"}) {
    const auto r = scanDir(dir, "mods");
    ASSERT_FALSE(r) << dir;
    EXPECT_THAT(r.error().text, StartsWith("read dir " + dir + ": "));
  }
}

TEST(ScanDirTest, SkipsBrokenAboutFilesLinksAndUnsafeNames) {
  ScratchDir tmp;
  tmp.Write("a_bad/About/About.yaml", "id: [unclosed\n");
  tmp.Write("b_dup/About/About.yaml", "id: one\nid: two\n");
  tmp.Write("c_good/About/About.yaml", "id: good\n");
  fs::create_directories(tmp.Path() / "c_good/About/Preview.png");  // any entry counts
  tmp.Write("d_empty/About/About.yaml", "");
  tmp.Write("outside/About/About.yaml", "id: outside\n");
  // On POSIX systems a backslash is an ordinary character, so "x\..\y" is the name of one folder.
  // Its About.yaml is valid, so only the name can be the reason for skipping it.
  tmp.Write("scan/x\\..\\y/About/About.yaml", "id: tricky\n");
  fs::create_directories(tmp.Path() / "scan");
  for (const char* name : {"a_bad", "b_dup", "c_good", "d_empty"}) {
    fs::rename(tmp.Path() / name, tmp.Path() / "scan" / name);
  }
  // The link points to a folder with a valid About.yaml, yet it gives neither an entry nor a log
  // line. That is why five lines are expected for six items in the folder.
  fs::create_directory_symlink(tmp.Path() / "outside", tmp.Path() / "scan/e_link");

  PlainLog log;
  const auto r = scanDir(tmp.String() + "/scan", "data");
  ASSERT_TRUE(r) << r.error().text;
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].ID, "good");
  // The preview path starts with "Data" because the source passed in is "data"; the real folder is
  // called "scan".
  EXPECT_EQ((*r)[0].PreviewPath, "Data/c_good/About/Preview.png");
  EXPECT_EQ((*r)[1].ID, "");  // an empty About.yaml is a scenario without id
  EXPECT_EQ((*r)[1].DirPath, tmp.String() + "/scan/d_empty");

  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_THAT(lines[0], StartsWith("[SCANNER] Warning: parse About.yaml in a_bad: yaml-cpp: error at line "));
  EXPECT_EQ(lines[1], "[SCANNER] Warning: parse About.yaml in b_dup: id: key repeated (line 2)");
  // The About file sets no name, which leaves two spaces in front of the id.
  EXPECT_EQ(lines[2], "[SCANNER] Found scenario:  (good) from data");
  EXPECT_EQ(lines[3], "[SCANNER] Found scenario:  () from data");
  EXPECT_EQ(lines[4], "[SCANNER] Warning: skip x\\..\\y (unsafe folder name)");
}

TEST(GetBaseConfigDirTest, JoinsBaseAndConfigs) {
  EXPECT_EQ(GetBaseConfigDir("/opt/game/Data"), "/opt/game/Data/Base/Configs");
  // A trailing slash on the input must not be doubled.
  EXPECT_EQ(GetBaseConfigDir("Data/"), "Data/Base/Configs");
}

}  // namespace
}  // namespace veltra::config
