#include "common/platform/read_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace veltra::platform {

Result<std::optional<std::string>> ReadFileIfExists(const std::filesystem::path& path,
                                                    std::size_t maxBytes) {
  const auto fail = [&](std::string_view op, int err) {
    return Fail(std::string(op) + " " + path.string() + ": " + std::generic_category().message(err));
  };
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    return fail("open", errno);
  }
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return fail("read", err);
    }
    if (n == 0) break;
    if (static_cast<std::size_t>(n) > maxBytes - out.size()) {
      ::close(fd);
      return Fail("read " + path.string() + ": file larger than " + std::to_string(maxBytes) + " bytes");
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace veltra::platform
