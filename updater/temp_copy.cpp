/*
 * Makes the updater's private copy and clears away those of earlier runs. MakePrivateCopy creates
 * a new folder and fills it through copyFile, which leaves the transfer to CopyBytes.
 * RemoveOldCopies recognises such folders by the same prefix and file name, so copies made under
 * other values of these constants stay in place.
 */
#include "updater/temp_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "common/platform/executable_path.h"

namespace veltra::updater {
namespace {

constexpr std::string_view kFolderPrefix = "veltra-updater-";
const std::string kCopyName = "veltra-updater" + std::string(platform::kExeSuffix);

// Reads errno, so it must be called before another call can change the failing step's value.
std::string ErrnoText(std::string_view step, const std::filesystem::path& path) {
  return std::string(step) + " " + path.string() + ": " + std::strerror(errno);
}

Result<void> CopyBytes(int in, int out) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(std::string("read: ") + std::strerror(errno));
    if (n == 0) return {};
    // write may take less than asked: if 4096 of 65536 bytes go out, the next turn sends the
    // remaining 61440 from offset 4096.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return Fail(std::string("write: ") + std::strerror(errno));
      done += w;
    }
  }
}

}  // namespace

Result<void> copyFile(const std::filesystem::path& source, const std::filesystem::path& destination) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(ErrnoText("open", source));
  const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (out < 0) {
    auto failed = Fail(ErrnoText("create", destination));
    ::close(in);
    return failed;
  }
  auto copied = CopyBytes(in, out);
  ::close(in);
  // A copy whose bytes did not all reach the disk must not be started.
  if (::close(out) != 0 && copied) copied = Fail(ErrnoText("write", destination));
  // O_EXCL made sure that this call created the file, so removing it cannot delete one that was
  // there before.
  if (!copied) ::unlink(destination.c_str());
  return copied;
}

Result<std::filesystem::path> MakePrivateCopy(const std::filesystem::path& program,
                                              const std::filesystem::path& tempDir) {
  std::string folder = (tempDir / kFolderPrefix).string() + "XXXXXX";
  // mkdtemp replaces the six X in place, so folder then holds the real name.
  if (::mkdtemp(folder.data()) == nullptr) return Fail(ErrnoText("create folder in", tempDir));
  const auto copy = std::filesystem::path(folder) / kCopyName;
  if (auto copied = copyFile(program, copy); !copied) {
    ::rmdir(folder.c_str());
    return std::unexpected(copied.error());
  }
  return copy;
}

void RemoveOldCopies(const std::filesystem::path& tempDir, const std::filesystem::path& keep) {
  std::error_code ec;
  std::filesystem::directory_iterator it(tempDir, ec);
  if (ec) return;
  const auto kept = keep.parent_path().filename();
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const auto name = it->path().filename();
    const std::string text = name.string();
    // The prefix has 15 characters, so just names of 21 characters, as mkdtemp fills them in, are
    // considered.
    if (!text.starts_with(kFolderPrefix) || text.size() != kFolderPrefix.size() + 6 || name == kept) {
      continue;
    }
    // lstat looks at the entry itself, so a link to a folder fails the directory test and is
    // skipped.
    struct stat st{};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
      continue;
    }
    // rmdir leaves a folder that holds anything else alone.
    ::unlink((it->path() / kCopyName).c_str());
    ::rmdir(it->path().c_str());
  }
}

}  // namespace veltra::updater
