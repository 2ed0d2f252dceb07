// The terminate signal ends the program as closing the window does: the game
// server still stops through its final save instead of being left running.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "desktop/tests/window/support/last_building.h"

namespace veltra::window_test {
namespace {

TEST(Exit, TerminateSignalKeepsTheLastBuildingInTheAutosave) {
  ExpectLastBuildingKept([](Session& s) {
    kill(getpid(), SIGTERM);
    s.Pump(1s);  // the signal is taken on the main loop
  });
}

}  // namespace
}  // namespace veltra::window_test
