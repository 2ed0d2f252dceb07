#pragma once
// The console's pause: keeps the messages of a failed update on the screen.

namespace veltra::updater {

// Prints the prompt and waits for a line on the input. An input that is not a
// terminal (nobody there to press Enter) or at its end does not hold it up.
void pause(int inFd, int outFd);

}  // namespace veltra::updater
