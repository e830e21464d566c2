#include "Torvane/Prelude/IO/FolderLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "Torvane/Prelude/Exception.hpp"

namespace Torvane::Prelude {

namespace {

// A lock this process holds.
struct Held {
  bool inUse = false;
  dev_t device = 0;
  ino_t inode = 0;
  int folderFd = -1;
  int fd = -1;
  FolderAccess access = FolderAccess::Shared;
  int requests = 0;
};

std::vector<Held>& heldLocks() {
  static std::vector<Held> table;
  return table;
}

const std::string lockName(folderLockFileName);

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the lock file's name in the folder still names the file open at
// `fd`.
bool stillNamed(int folderFd, int fd) {
  struct stat opened {}, named {};
  if (::fstat(fd, &opened) != 0) return false;
  if (::fstatat(folderFd, lockName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return sameFile(opened, named);
}

void closeQuietly(int fd) {
  if (fd >= 0) ::close(fd);
}

} // namespace

FolderLock::FolderLock(const std::filesystem::path& folder, FolderAccess access, const std::function<void()>& onWait)
    : entry_(-1) {
  const std::string lockPath = (folder / lockName).string();
  // The folder the user named may itself be a link: it is followed.
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) throw IOFailure(folder.string(), "openFile", errno);
  bool waited = false;
  auto fail = [&](int error, std::string_view operation) {
    ::close(folderFd);
    throw IOFailure(lockPath, std::string(operation), error);
  };
  for (int attempt = 0;; ++attempt) {
    if (attempt > 1000) fail(EAGAIN, "lockFile");
    int fd = ::openat(folderFd, lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ELOOP) {
      // A planted link: removed as a link, never followed.
      if (::unlinkat(folderFd, lockName.c_str(), 0) != 0 && errno != ENOENT) fail(errno, "removeLink");
      continue;
    }
    if (fd < 0 && access == FolderAccess::Shared && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      fd = ::openat(folderFd, lockName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT) {
        // A folder this user cannot write: no run of theirs can change it.
        ::close(folderFd);
        return;
      }
    }
    if (fd < 0) fail(errno, "openFile");
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
      const int error = errno;
      ::close(fd);
      fail(error, "openFile");
    }
    if (!S_ISREG(status.st_mode)) {
      ::close(fd);
      ::close(folderFd);
      throw IOFailure(lockPath, "openFile", EINVAL, "not a regular file");
    }
    // Asked again by a process that holds it already.
    for (std::size_t i = 0; i < heldLocks().size(); ++i) {
      Held& held = heldLocks()[i];
      if (!held.inUse || held.device != status.st_dev || held.inode != status.st_ino) continue;
      ::close(fd);
      ::close(folderFd);
      if (held.access == FolderAccess::Shared && access == FolderAccess::Exclusive)
        throw DeveloperError("a folder's shared lock cannot become exclusive");
      ++held.requests;
      entry_ = static_cast<int>(i);
      return;
    }
    const int operation = access == FolderAccess::Exclusive ? LOCK_EX : LOCK_SH;
    if (::flock(fd, operation | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) {
        const int error = errno;
        ::close(fd);
        fail(error, "lockFile");
      }
      if (!waited && onWait) onWait();
      waited = true;
      while (::flock(fd, operation) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
        fail(error, "lockFile");
      }
    }
    // The holder before may have removed the file as it let go; then the
    // lock is on a file no other run will find.
    if (!stillNamed(folderFd, fd)) {
      ::close(fd);
      continue;
    }
    std::vector<Held>& table = heldLocks();
    std::size_t slot = 0;
    while (slot < table.size() && table[slot].inUse) ++slot;
    if (slot == table.size()) table.emplace_back();
    table[slot] = Held{true, status.st_dev, status.st_ino, folderFd, fd, access, 1};
    entry_ = static_cast<int>(slot);
    return;
  }
}

FolderLock::~FolderLock() {
  if (entry_ < 0) return;
  Held& held = heldLocks()[static_cast<std::size_t>(entry_)];
  if (--held.requests > 0) return;
  // The file is removed only by a run that holds the lock alone: a shared
  // holder first tries to take it exclusively, without waiting.
  const bool alone = held.access == FolderAccess::Exclusive || ::flock(held.fd, LOCK_EX | LOCK_NB) == 0;
  if (alone && stillNamed(held.folderFd, held.fd)) ::unlinkat(held.folderFd, lockName.c_str(), 0);
  closeQuietly(held.fd);
  closeQuietly(held.folderFd);
  held = Held{};
}

} // namespace Torvane::Prelude
