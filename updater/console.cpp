#include "updater/console.h"

#include <unistd.h>

#include <cerrno>

#include "updater/log.h"

namespace veltra::updater {

void pause(int in_fd, int out_fd) {
  writeAll(out_fd, "\nPress Enter to exit...\n");
  if (::isatty(in_fd) == 0) return;
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(in_fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') return;
  }
}

}  // namespace veltra::updater
