#include "common/platform/descriptor.h"

#include <unistd.h>

#include <cstring>

namespace veltra::platform {

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace veltra::platform
