/*
 * Checks how the folder functions choose between the XDG variables, HOME and fixed fallbacks. The
 * environment belongs to the whole process, so each case sets or unsets both variables before it
 * asks.
 */
#include "common/platform/known_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace veltra::platform {
namespace {

// An empty text is set as an empty variable, which is a different case from an unset one.
void SetOrUnset(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

struct Case {
  std::optional<std::string> xdg;
  std::optional<std::string> home;
  std::string want;  // empty: an error
};

TEST(KnownFoldersTest, RoamingAndLocalFollowXdgThenHome) {
  const Case roaming[] = {
      {"/x/config", "/home/u", "/x/config"},
      {"relative/config", "/home/u", "/home/u/.config"},
      {"", "/home/u", "/home/u/.config"},
      {std::nullopt, "/home/u", "/home/u/.config"},
      {"/x/config", std::nullopt, "/x/config"},
      {std::nullopt, std::nullopt, ""},
      {std::nullopt, "", ""},
  };
  for (const auto& c : roaming) {
    SetOrUnset("XDG_CONFIG_HOME", c.xdg);
    SetOrUnset("HOME", c.home);
    auto dir = RoamingAppDataDir();
    if (c.want.empty()) {
      EXPECT_FALSE(dir) << *dir;
    } else {
      ASSERT_TRUE(dir) << dir.error().text;
      EXPECT_EQ(dir->string(), c.want);
    }
    // The suffix keeps the two variables apart, so reading the wrong one is noticed. It also
    // leaves relative values relative: "" becomes "-data", which is passed over in favour of HOME
    // just like "relative/config-data".
    SetOrUnset("XDG_DATA_HOME", c.xdg ? std::optional<std::string>(*c.xdg + "-data") : std::nullopt);
    auto local = LocalAppDataDir();
    if (c.want.empty()) {
      EXPECT_FALSE(local);
    } else if (c.xdg && c.xdg->starts_with('/')) {
      EXPECT_EQ(local->string(), *c.xdg + "-data");
    } else {
      EXPECT_EQ(local->string(), *c.home + "/.local/share");
    }
  }
}

TEST(KnownFoldersTest, TempDirIsTmpdirElseTmp) {
  ::setenv("TMPDIR", "/var/scratch", 1);
  EXPECT_EQ(TempDir().string(), "/var/scratch");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(TempDir().string(), "/tmp");
}

}  // namespace
}  // namespace veltra::platform
