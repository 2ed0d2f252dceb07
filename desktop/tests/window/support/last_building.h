#pragma once
// The exit's promise to the player: a building placed just before the
// program ends is in the autosave slot afterwards, because the game server
// stops through its final save.

#include <functional>

#include "desktop/tests/window/support/harness.h"

namespace veltra::window_test {

// Opens the window with the shell, places a building through the page's own
// socket, ends the program with `end`, and checks the exit code and the
// autosave slot.
void ExpectLastBuildingKept(const std::function<void(Session&)>& end);

}  // namespace veltra::window_test
