/*
 * Reads whole files and replaces them through a temporary file. A write goes through create,
 * write, fsync, close and rename in that order, and the target's name is touched only by the last
 * step. System calls interrupted by a signal are retried for reads and writes, and other failures
 * become IOFailure with the saved error number.
 */
#include "Torvane/Libraries/Files.hpp"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Torvane/Prelude/Exception.hpp"

namespace Torvane::Libraries::Files {

using Torvane::Prelude::IOFailure;

std::string readFileBytes(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw IOFailure(path.string(), "openBinaryFile", errno);
  std::string content;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      int err = errno;
      ::close(fd);
      throw IOFailure(path.string(), "hGetContents", err);
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view content) {
  // One temporary name per process, so two runs installing at once never
  // write into each other's temporary file.
  std::filesystem::path temporary = path;
  temporary += ".tmp-" + std::to_string(static_cast<long long>(::getpid()));
  // Always throws. The error number arrives by value, so the cleanup calls cannot change it.
  auto fail = [&](const char* operation, int err, int fd) {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    throw IOFailure(path.string(), operation, err);
  };

  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw IOFailure(path.string(), "openBinaryFile", errno);
  std::size_t written = 0;
  while (written < content.size()) {
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("hPutBuf", errno, fd);
    }
    // write may accept fewer bytes than asked, so the next round continues after them.
    written += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename exposes it. EINVAL and EROFS mean the
  // descriptor does not support syncing, which is tolerated.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) fail("hFlush", errno, fd);
  // Passes -1 so that the descriptor is not closed a second time.
  if (::close(fd) != 0) fail("hClose", errno, -1);
  if (::rename(temporary.c_str(), path.c_str()) != 0) fail("renameFile", errno, -1);
}

} // namespace Torvane::Libraries::Files
