#pragma once
// The lock that keeps two runs from using one output or cache folder at the
// same time: an advisory lock (flock) on the file ".trv-lock" inside the
// folder. A run that writes the folder holds it exclusively for the whole
// run; runs that only read the compilation (and write their own results
// whole, file by file) share it.
//
// flock rather than a file holding a process number: the kernel releases
// the lock when the process ends in any way (a crash or SIGKILL included),
// so a lock left by a dead process never needs to be recognised or broken,
// and a process number reused by another program cannot keep a folder
// locked. The lock file is opened without following a link (a planted link
// is removed, never written through). The last holder removes the file
// when it lets go; a run that waited re-checks, once it holds the lock,
// that the path still names the file it locked, and starts again if not,
// so removing the file never lets two runs in at once.
//
// A process that already holds a folder's lock exclusively may ask for it
// again (verify compiles into the folder it then verifies): the same lock
// is shared by both requests and let go with the last of them.
#include <filesystem>
#include <functional>
#include <string_view>

namespace Torvane::Prelude {

inline constexpr std::string_view folderLockFileName = ".trv-lock";

enum class FolderAccess {
  // Reads the compilation; several runs at once.
  Shared,
  // Changes the compilation; one run alone.
  Exclusive,
};

class FolderLock {
public:
  // Locks the folder, which must exist, waiting while another run holds
  // the lock in a conflicting way; `onWait` is called once, before the
  // first wait. Throws IOFailure (naming the folder or the lock file) when
  // the folder cannot be opened or the lock file made or locked. A shared
  // lock of a folder in which the lock file cannot be created (no
  // permission, a read-only file system) is taken on the existing file, or
  // not at all when there is none: no run of this user can change such a
  // folder.
  FolderLock(const std::filesystem::path& folder, FolderAccess access, const std::function<void()>& onWait = {});
  // Holds nothing.
  FolderLock() noexcept : entry_(-1) {}
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept : entry_(other.entry_) { other.entry_ = -1; }
  FolderLock& operator=(FolderLock&&) = delete;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

private:
  int entry_; // the process's table of held locks; -1 when not held
};

} // namespace Torvane::Prelude
