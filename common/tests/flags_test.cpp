/*
 * Runs FlagSet over a table of argument lists, with one text option and one switch defined, and
 * compares either the error text or everything parsing produced. A separate test fixes the exact
 * layout of the usage text. The table also pins down where parsing stops and what is handed back
 * as the remaining arguments.
 */
#include "common/platform/flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltra::platform {
namespace {

// The order of the members matters, as the table fills them by position. Members left out at the
// end keep their defaults, so a row names only what differs from a plain success.
struct Case {
  std::string name;
  std::vector<std::string> args;
  std::string dataDir;              // expected value after parsing
  bool verbose = false;             // expected switch value
  std::vector<std::string> rest;
  bool help = false;
  std::string error;                // expected diagnostic; empty when parsing succeeds
};

class FlagsTest : public ::testing::TestWithParam<Case> {};

TEST_P(FlagsTest, Parses) {
  const Case& c = GetParam();
  std::string dataDir;
  bool verbose = false;
  FlagSet flags("veltra-client");
  flags.String("data-dir", &dataDir, "Path to Data/ directory (external configs)");
  flags.Bool("verbose", &verbose, "Say more");

  auto parsed = flags.Parse(c.args);
  // A row with an error ends here; the values of the options after a failed parse are not checked.
  if (!c.error.empty()) {
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().text, c.error);
    return;
  }
  ASSERT_TRUE(parsed) << parsed.error().text;
  EXPECT_EQ(parsed->help, c.help);
  EXPECT_EQ(parsed->rest, c.rest);
  EXPECT_EQ(dataDir, c.dataDir);
  EXPECT_EQ(verbose, c.verbose);
}

// The name of each row becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores. A switch takes a value only after an equals sign: {"--verbose",
// "false"} turns it on and leaves "false" as an argument, while "-verbose=false" turns it off.
// Help ends parsing at once, so the undefined option behind "--help" is no error. Messages show
// one dash even when two were typed.
INSTANTIATE_TEST_SUITE_P(
    Table, FlagsTest,
    ::testing::Values(
        Case{"NoArguments", {}, "", false, {}},
        Case{"ValueAsNextArgument", {"--data-dir", "x"}, "x"},
        Case{"ValueAfterEquals", {"--data-dir=x"}, "x"},
        Case{"OneDash", {"-data-dir", "x"}, "x"},
        Case{"EmptyValueAfterEquals", {"-data-dir="}, ""},
        Case{"ValueStartingWithDash", {"-data-dir", "-x"}, "-x"},
        Case{"LaterWins", {"-data-dir=a", "-data-dir=b"}, "b"},
        Case{"StopsAtFirstNonOption", {"run", "-data-dir", "x"}, "", false, {"run", "-data-dir", "x"}},
        Case{"StopsAfterDoubleDash", {"--", "-data-dir", "x"}, "", false, {"-data-dir", "x"}},
        Case{"SingleDashIsAnArgument", {"-", "-data-dir=x"}, "", false, {"-", "-data-dir=x"}},
        Case{"SwitchPresent", {"-verbose", "rest"}, "", true, {"rest"}},
        Case{"SwitchTakesNoNextArgument", {"--verbose", "false"}, "", true, {"false"}},
        Case{"SwitchValueAfterEquals", {"-verbose=false"}, "", false},
        Case{"SwitchBadValue", {"-verbose=maybe"}, "", false, {}, false,
             "invalid boolean value \"maybe\" for -verbose: invalid boolean value"},
        Case{"Help", {"-h"}, "", false, {}, true},
        Case{"HelpLong", {"--help", "-undefined"}, "", false, {}, true},
        Case{"Undefined", {"--port", "1"}, "", false, {}, false, "flag provided but not defined: -port"},
        Case{"UndefinedWithValue", {"-port=1"}, "", false, {}, false, "flag provided but not defined: -port"},
        Case{"MissingValue", {"--data-dir"}, "", false, {}, false, "flag needs an argument: -data-dir"},
        Case{"ThreeDashes", {"---data-dir", "x"}, "", false, {}, false, "bad flag syntax: ---data-dir"},
        Case{"NoName", {"-=x"}, "", false, {}, false, "bad flag syntax: -=x"}),
    [](const auto& info) { return info.param.name; });

TEST(FlagsUsage, ListsEachOptionWithItsUsageText) {
  std::string a;
  std::string b;
  FlagSet flags("veltra-client");
  // Defined in reverse order on purpose: the usage text lists options by name, so data-dir still
  // comes before mods-dir.
  flags.String("mods-dir", &b, "Path to Mods/ directory (extension scenarios)");
  flags.String("data-dir", &a, "Path to Data/ directory (external configs)");
  EXPECT_EQ(flags.Usage(),
            "Usage of veltra-client:\n"
            "  -data-dir string\n"
            "    \tPath to Data/ directory (external configs)\n"
            "  -mods-dir string\n"
            "    \tPath to Mods/ directory (extension scenarios)\n");
}

}  // namespace
}  // namespace veltra::platform
