// The updater program's command line: usage, option list and exit statuses.

#include <gtest/gtest.h>

#include "updater/tests/support/fixture.h"

namespace veltra::updater {
namespace {

TEST(UpdaterOptions, UsageHelpAndBadOptions) {
  testing::TempFolder tmp;
  const std::string usage = "Usage: updater --app-dir <game root>\n";
  // Status 1 with the usage text means the arguments parsed but named no folder, 0 is a request
  // for help, and 2 is an argument the parser refused.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;         // standard output, exactly
    std::string errHas;      // found in standard error
  } cases[] = {
      {{}, 1, usage, ""},
      {{"--app-dir", ""}, 1, usage, ""},
      {{"--app-dir="}, 1, usage, ""},
      {{"--from-temp"}, 1, usage, ""},
      {{"-h"}, 0, "", "Game root directory"},
      {{"-help"}, 0, "", "Running from temp copy"},
      {{"--bogus"}, 2, "", "flag provided but not defined: -bogus\nUsage of updater:"},
      {{"--from-temp=maybe", "--app-dir", "/x"}, 2, "", "invalid boolean value \"maybe\" for -from-temp"},
      {{"--app-dir"}, 2, "", "flag needs an argument: -app-dir"},
  };
  for (const auto& c : cases) {
    std::string shown;
    // The brackets keep an empty argument visible: the second row is shown as " [--app-dir] []".
    for (const auto& a : c.args) shown += " [" + a + "]";
    const auto run = testing::RunUpdaterProgram(c.args, tmp.Path());
    EXPECT_EQ(run.status, c.status) << shown;
    EXPECT_EQ(run.out, c.out) << shown;
    // An empty errHas is found at position 0, so those rows pass whatever standard error holds;
    // only the help and parse error rows test its text.
    EXPECT_NE(run.err.find(c.errHas), std::string::npos) << shown << "\n" << run.err;
  }
}

}  // namespace
}  // namespace veltra::updater
