#include "internal/savegame/migrate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltra::savegame {
namespace {

TEST(Migrate, CurrentRegistryByVersion) {
  struct Case {
    std::int64_t version;
    const char* error;  // nullptr: passes unchanged
  };
  const Case cases[] = {
      {-3, "no migration from version -3"},
      {0, "no migration from version 0"},
      {1, nullptr},
      {2, nullptr},
  };
  for (const Case& c : cases) {
    SavegameData d;
    d.Version = c.version;
    d.Player.ID = "p";
    auto r = Migrate(d);
    if (c.error == nullptr) {
      EXPECT_TRUE(r) << c.version;
    } else {
      ASSERT_FALSE(r) << c.version;
      EXPECT_EQ(r.error().text, c.error);
    }
    EXPECT_EQ(d.Version, c.version);
    EXPECT_EQ(d.Player.ID, "p");
  }
}

TEST(Migrate, RunsStepsInOrderUntilCurrent) {
  std::vector<std::int64_t> seen;
  const MigrationRegistry registry{
      {-1, [&](SavegameData& d) -> Result<void> { seen.push_back(d.Version); d.Version = 0; return {}; }},
      {0, [&](SavegameData& d) -> Result<void> {
         seen.push_back(d.Version);
         d.Player.Username = "upgraded";
         d.Version = 1;
         return {};
       }},
  };
  SavegameData d;
  d.Version = -1;
  ASSERT_TRUE(Migrate(d, registry));
  EXPECT_EQ(d.Version, 1);
  EXPECT_EQ(d.Player.Username, "upgraded");
  EXPECT_EQ(seen, (std::vector<std::int64_t>{-1, 0}));
}

TEST(Migrate, FailingOrStuckStepsStop) {
  const MigrationRegistry registry{
      {-2, [](SavegameData& d) -> Result<void> { d.Version = -1; return Fail("boom"); }},
      {0, [](SavegameData&) -> Result<void> { return {}; }},  // forgets to raise the version
  };
  SavegameData failing;
  failing.Version = -2;
  auto r = Migrate(failing, registry);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "migration from v-1 failed: boom");

  SavegameData stuck;
  auto s = Migrate(stuck, registry);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text, "migration from v0 did not raise the version");
}

}  // namespace
}  // namespace veltra::savegame
