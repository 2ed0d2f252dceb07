/*
 * Prints the exit prompt, then reads byte by byte until a newline, the end of input or a read
 * error.
 */
#include "updater/console.h"

#include <unistd.h>

#include <cerrno>

#include "updater/log.h"

namespace veltra::updater {

void pause(int inFd, int outFd) {
  WriteAll(outFd, "\nPress Enter to exit...\n");
  if (::isatty(inFd) == 0) return;
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(inFd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') return;
  }
}

}  // namespace veltra::updater
