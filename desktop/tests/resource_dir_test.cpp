/*
 * Covers two path rules with no shared state: taking the Windows verbatim prefix off a path, and
 * choosing the folder that holds the program's data. The second is tested on real folder trees, a
 * new one for each case, because the choice depends on what exists on disk.
 */
#include "desktop/src/app/resource_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/tests/test_support.h"

namespace veltra::app {
namespace {

namespace fs = std::filesystem;

// Only the full four characters at the very start are removed. With the last backslash missing, or
// with the prefix further inside, the text is returned unchanged.
TEST(ResourceDirTest, StripVerbatimPrefix) {
  const struct {
    std::string in, want;
  } cases[] = {
      {R"(\\?\C:\Games\Veltrafab)", R"(C:\Games\Veltrafab)"},
      {R"(\\?\)", ""},
      {R"(\\?)", R"(\\?)"},
      {"/opt/veltrafab", "/opt/veltrafab"},
      {R"(x\\?\y)", R"(x\\?\y)"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_verbatim_prefix(c.in).string(), c.want) << c.in;
}

// The resource folder is both the first choice and the fallback: it wins if it holds Data, and
// also if neither its resources folder nor the executable's folder does.
TEST(ResourceDirTest, EffectiveFolderPrecedence) {
  // Trees below a temporary root: "r" is the resource folder, "bin/Veltrafab" the executable.
  struct Case {
    std::string name;
    std::vector<std::string> made;  // folders (or files, ending in "!") to create
    std::string exe;                // executable path below the root; empty: not reported
    std::string want;               // below the root
  } cases[] = {
      {"R/Data wins over everything", {"r/Data", "r/resources/Data", "bin/Data"}, "bin/Veltrafab", "r"},
      {"a file named Data counts as present", {"r/Data!", "r/resources/Data"}, "bin/Veltrafab", "r"},
      {"then R/resources", {"r/resources/Data", "bin/Data"}, "bin/Veltrafab", "r/resources"},
      {"then the executable's folder", {"bin/Data"}, "bin/Veltrafab", "bin"},
      {"executable's folder without Data", {"bin/Mods"}, "bin/Veltrafab", "r"},
      {"executable's folder equal to R", {}, "r/Veltrafab", "r"},
      {"executable not reported", {"bin/Data"}, "", "r"},
      {"nothing anywhere", {}, "bin/Veltrafab", "r"},
  };
  for (const auto& c : cases) {
    testing::TempHome home;
    const fs::path root = home.Root();
    // Made for all cases, so "nothing anywhere" means an empty resource folder, not an absent one.
    fs::create_directories(root / "r");
    for (const auto& m : c.made) {
      // The mark is cut off the name and an empty file is written in place of a folder.
      if (m.ends_with('!')) {
        testing::WriteFile(root / m.substr(0, m.size() - 1), "");
      } else {
        fs::create_directories(root / m);
      }
    }
    // The executable is passed as a path only and is not created; its parent folder is what
    // counts.
    const std::optional<fs::path> exe = c.exe.empty() ? std::nullopt : std::optional(root / c.exe);
    EXPECT_EQ(EffectiveResourceDir(root / "r", exe), root / c.want) << c.name;
  }
}

}  // namespace
}  // namespace veltra::app
