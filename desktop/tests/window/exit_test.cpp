// Closing the window ends the game server through its final save.

#include <gtest/gtest.h>

#include "desktop/tests/window/support/last_building.h"

namespace veltra::window_test {
namespace {

TEST(Exit, ClosingTheWindowKeepsTheLastBuildingInTheAutosave) {
  ExpectLastBuildingKept([](Session& s) { s.CloseWindow(); });
}

}  // namespace
}  // namespace veltra::window_test
