/*
 * Reads a file through one descriptor into a string. The size from fstat only sets how much room
 * is reserved; the loop copies through a stack buffer until read returns 0, so a file that reports
 * no size or changes length meanwhile is still read to its end.
 */
#include "common/platform/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "common/platform/large_buffer.h"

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
  // Room for the whole file at once: growing by doubling would fault in
  // and copy twice the file's size of fresh memory.
  if (struct stat st{}; ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    ReserveLarge(out, std::min(static_cast<std::size_t>(st.st_size), maxBytes));
  }
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno before the message is built.
      const int err = errno;
      ::close(fd);
      return fail("read", err);
    }
    if (n == 0) break;
    // The size never passes maxBytes, so this subtraction cannot wrap, while a sum could. With
    // maxBytes 199999 and 196608 bytes held, 3391 are left and a read of 3392 fails.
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
