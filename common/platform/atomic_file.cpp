#include "common/platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "common/platform/read_file.h"

namespace veltra::platform {
namespace {

// "open /saves/a.sav.tmp: Permission denied"
Error SysError(std::string_view op, const std::string& path, int err) {
  return Error{std::string(op) + " " + path + ": " + std::generic_category().message(err)};
}

std::unexpected<Error> SysFail(std::string_view op, const std::string& path, int err) {
  return std::unexpected(SysError(op, path, err));
}

// Creates or truncates `path` with the bytes and forces them to disk.
Result<void> WriteSynced(const std::string& path, std::string_view data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return SysFail("open", path, errno);
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return SysFail("write", path, err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return SysFail("sync", path, err);
  }
  if (::close(fd) != 0) return SysFail("close", path, errno);
  return {};
}

// Gives the current content of `path` a second name, `bak`, leaving `path`
// in place. Failures are ignored: the backup is a courtesy, the write is not.
void KeepPrevious(const std::string& path, const std::string& bak) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  ::unlink(bak.c_str());
  if (::link(path.c_str(), bak.c_str()) == 0) return;
  // Some file systems have no hard links.
  if (auto old = ReadFileIfExists(path); old && *old) (void)WriteSynced(bak, **old);
}

// Makes the rename itself durable.
Result<void> SyncFolder(const std::filesystem::path& path) {
  std::string dir = path.parent_path().native();
  if (dir.empty()) dir = ".";
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Wrap("sync folder", SysError("open", dir, errno));
  // Some file systems cannot sync a folder; the rename has happened anyway.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    const int err = errno;
    ::close(fd);
    return Wrap("sync folder", SysError("sync", dir, err));
  }
  ::close(fd);
  return {};
}

Result<void> Replace(const std::filesystem::path& path, std::string_view data, bool keepBackup) {
  const std::string target = path.native();
  const std::string tmp = target + ".tmp";
  if (auto r = WriteSynced(tmp, data); !r) return Wrap("write tmp", r.error());
  if (keepBackup) KeepPrevious(target, target + ".bak");
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    return Wrap("rename tmp to final", SysError("rename " + tmp, target, errno));
  }
  return SyncFolder(path);
}

}  // namespace

Result<void> WriteFileAtomic(const std::filesystem::path& path, std::string_view data) {
  return Replace(path, data, false);
}

Result<void> WriteFileWithBackup(const std::filesystem::path& path, std::string_view data) {
  return Replace(path, data, true);
}

}  // namespace veltra::platform
