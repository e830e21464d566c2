#include "Torvane/Prelude/IO/Interrupt.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

namespace Torvane::Prelude {

namespace {

enum SlotState : int { Free = 0, Filling = 1, InUse = 2 };

struct PathSlot {
  std::atomic<int> state{Free};
  char path[PATH_MAX];
};

struct ProcessSlot {
  std::atomic<int> state{Free};
  pid_t pid = 0;
  StopProcess how = StopProcess::Alone;
};

// A run makes at most a few temporary folders at once; the process slots
// hold one verifier and the compile workers (one per processor; workers
// beyond the table still end with their parent, through their death signal).
constexpr int pathSlots = 16;
constexpr int processSlots = 1024;
PathSlot pathTable[pathSlots];
ProcessSlot processTable[processSlots];

// The process that installed the handler: a forked child that receives a
// signal before it resets the handler must not clean up its parent's things.
std::atomic<pid_t> owner{0};
// Deferred sections: the depth in the bits above the lowest eight, the
// signal noted meanwhile in the lowest eight. One word, so that a signal
// noted on one thread is never lost by a section ending on another.
std::atomic<unsigned> deferred{0};
constexpr unsigned deferUnit = 1u << 8;
std::atomic<bool> terminating{false};

template <class Slot, int N>
int claim(Slot (&table)[N]) {
  for (int i = 0; i < N; ++i) {
    int expected = Free;
    if (table[i].state.compare_exchange_strong(expected, Filling, std::memory_order_acquire)) return i;
  }
  return -1;
}

void sleepMilliseconds(long ms) {
  timespec t{0, ms * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// Removes what the folder open at `fd` holds; links are removed, never
// followed. Bounded depth (the system's folders are two levels deep) and
// bounded passes (an entry that cannot be removed ends the attempt).
void emptyFolder(int fd, int depth) {
  if (depth > 16) return;
  alignas(8) char buffer[4096];
  for (int pass = 0; pass < 100000; ++pass) {
    if (::lseek(fd, 0, SEEK_SET) < 0) return;
    const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    bool removed = false;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (::unlinkat(fd, name, 0) == 0) {
        removed = true;
        continue;
      }
      if (errno != EISDIR && errno != EPERM) continue;
      const int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) {
        emptyFolder(sub, depth + 1);
        ::close(sub);
      }
      if (::unlinkat(fd, name, AT_REMOVEDIR) == 0) removed = true;
    }
    if (!removed) return;
  }
}

void removePath(const char* path) {
  if (::unlink(path) == 0 || (errno != EISDIR && errno != EPERM)) return;
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  emptyFolder(fd, 0);
  ::close(fd);
  ::rmdir(path);
}

bool groupLeaderExited(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT: the leader stays a zombie, so its group's number cannot be
  // taken by another group before the group is killed.
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  return info.si_pid == pid;
}

void stopProcesses() {
  bool anyGroup = false;
  for (ProcessSlot& slot : processTable) {
    if (slot.state.load(std::memory_order_acquire) != InUse) continue;
    if (slot.how == StopProcess::Group) {
      ::kill(-slot.pid, SIGTERM);
      ::kill(-slot.pid, SIGCONT);
      anyGroup = true;
    } else {
      ::kill(slot.pid, SIGKILL);
    }
  }
  // A grace period for the verifiers to end by themselves.
  for (int waited = 0; anyGroup && waited < 2000; waited += 10) {
    bool running = false;
    for (ProcessSlot& slot : processTable)
      if (slot.state.load(std::memory_order_acquire) == InUse && slot.how == StopProcess::Group &&
          !groupLeaderExited(slot.pid))
        running = true;
    if (!running) break;
    sleepMilliseconds(10);
  }
  for (ProcessSlot& slot : processTable) {
    if (slot.state.load(std::memory_order_acquire) != InUse) continue;
    if (slot.how == StopProcess::Group) ::kill(-slot.pid, SIGKILL);
    // The workers write into the folders about to be removed: wait until
    // they are gone.
    else
      while (::waitpid(slot.pid, nullptr, 0) < 0 && errno == EINTR) {
      }
  }
}

// Cleans up and ends the process by the signal, with its default action.
[[noreturn]] void terminateBy(int signal) {
  if (terminating.exchange(true)) {
    // Another thread is already cleaning up; it ends the process.
    for (;;) ::pause();
  }
  stopProcesses();
  for (PathSlot& slot : pathTable)
    if (slot.state.load(std::memory_order_acquire) == InUse) removePath(slot.path);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  ::sigaction(signal, &plain, nullptr);
  ::raise(signal);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::_exit(128 + signal);
}

void onInterrupt(int signal) {
  const int savedErrno = errno;
  if (::getpid() != owner.load()) {
    // A forked child between its fork and its own reset.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    ::sigaction(signal, &plain, nullptr);
    ::raise(signal);
    errno = savedErrno;
    return;
  }
  unsigned word = deferred.load();
  while (word >= deferUnit) {
    if (deferred.compare_exchange_weak(word, (word & ~0xFFu) | static_cast<unsigned>(signal))) {
      errno = savedErrno;
      return;
    }
  }
  terminateBy(signal);
}

} // namespace

void installInterruptHandlers() {
  owner.store(::getpid());
  for (int signal : interruptSignals) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = onInterrupt;
    sigemptyset(&handler.sa_mask);
    for (int other : interruptSignals) sigaddset(&handler.sa_mask, other);
    handler.sa_flags = SA_RESTART;
    ::sigaction(signal, &handler, nullptr);
  }
}

void resetInterruptHandlers() {
  for (int signal : interruptSignals) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != onInterrupt) continue;
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
  }
}

InterruptsOnThisThread::InterruptsOnThisThread(bool blocked) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : interruptSignals) sigaddset(&set, signal);
  ::pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, &saved_);
}

InterruptsOnThisThread::~InterruptsOnThisThread() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

RemovedOnInterrupt::RemovedOnInterrupt(const std::filesystem::path& path) : slot_(-1) {
  const std::string& text = path.native();
  if (text.empty() || text.size() >= PATH_MAX) return;
  slot_ = claim(pathTable);
  if (slot_ < 0) return;
  std::memcpy(pathTable[slot_].path, text.c_str(), text.size() + 1);
  pathTable[slot_].state.store(InUse, std::memory_order_release);
}

RemovedOnInterrupt::~RemovedOnInterrupt() {
  if (slot_ >= 0) pathTable[slot_].state.store(Free, std::memory_order_release);
}

StoppedOnInterrupt::StoppedOnInterrupt(pid_t pid, StopProcess how) : slot_(claim(processTable)) {
  if (slot_ < 0) return;
  processTable[slot_].pid = pid;
  processTable[slot_].how = how;
  processTable[slot_].state.store(InUse, std::memory_order_release);
}

StoppedOnInterrupt::~StoppedOnInterrupt() {
  if (slot_ >= 0) processTable[slot_].state.store(Free, std::memory_order_release);
}

InterruptsDeferred::InterruptsDeferred() { deferred.fetch_add(deferUnit); }

InterruptsDeferred::~InterruptsDeferred() {
  const unsigned before = deferred.fetch_sub(deferUnit);
  const unsigned signal = before & 0xFFu;
  if (before < 2 * deferUnit && signal != 0) {
    deferred.fetch_and(~0xFFu);
    terminateBy(static_cast<int>(signal));
  }
}

} // namespace Torvane::Prelude
