#pragma once
// What an interrupted run (SIGINT from the terminal, SIGTERM from a
// scheduler's time limit, SIGHUP from a closed terminal, SIGPIPE from a
// reader of its output that went away) cleans up before it ends: the
// process groups of the verifiers it started, its compile workers, and the
// temporary folders it made. Code registers each of them for as long as it exists; the
// handler stops the processes, removes the folders and then ends the
// process by the same signal with its default action, so the caller sees
// the usual "killed by signal" status.
//
// The handler only makes system calls that are safe in a signal handler
// (kill, waitpid, nanosleep, open, getdents64, unlinkat): it may interrupt
// any code, an allocation included. The registrations are fixed tables of
// slots, filled before a slot is marked in use, so the handler never sees
// half a registration.
#include <signal.h>
#include <sys/types.h>

#include <filesystem>

namespace Torvane::Prelude {

// The signals that interrupt a run. A verifier leads a process group of its
// own, so none of them reaches it from the terminal: the run must stop it.
inline constexpr int interruptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Installs the handler for the interrupt signals; a signal the run was
// started with ignored (a job started with nohup or in the background)
// stays ignored. Called once, at the start of the program.
void installInterruptHandlers();

// While alive, the folder (or file) is removed, with what it holds, when the
// run is interrupted. Symbolic links inside it are removed, never followed.
// The path must stay valid for the handler: it is copied (up to PATH_MAX;
// a longer path is not registered).
class RemovedOnInterrupt {
public:
  explicit RemovedOnInterrupt(const std::filesystem::path& path);
  ~RemovedOnInterrupt();
  RemovedOnInterrupt(const RemovedOnInterrupt&) = delete;
  RemovedOnInterrupt& operator=(const RemovedOnInterrupt&) = delete;

private:
  int slot_;
};

// How an interrupted run stops a registered process.
enum class StopProcess {
  // The process group whose leader is the process (a verifier and whatever
  // it started): SIGTERM, then SIGKILL for what is still there after a short
  // grace period.
  Group,
  // The process alone (a compile worker): SIGKILL, then waited for, so
  // that it writes nothing into a folder after the folder is removed.
  Alone,
};

// While alive, the process is stopped when the run is interrupted.
class StoppedOnInterrupt {
public:
  StoppedOnInterrupt(pid_t pid, StopProcess how);
  ~StoppedOnInterrupt();
  StoppedOnInterrupt(const StoppedOnInterrupt&) = delete;
  StoppedOnInterrupt& operator=(const StoppedOnInterrupt&) = delete;

private:
  int slot_;
};

// While alive, an interruption waits: the handler only notes it, and the
// run ends (cleaning up as usual) when the object goes. For the moments
// between making something and registering it (starting a verifier,
// making a temporary folder), so that nothing escapes the clean-up.
class InterruptsDeferred {
public:
  InterruptsDeferred();
  ~InterruptsDeferred();
  InterruptsDeferred(const InterruptsDeferred&) = delete;
  InterruptsDeferred& operator=(const InterruptsDeferred&) = delete;
};

// In a forked child that must not run the parent's clean-up (a compile
// worker): the interrupt signals take their default action again.
void resetInterruptHandlers();

// While alive, the interrupt signals are blocked on this thread (`blocked`
// true) or let through (false); the thread's mask is restored when the
// object goes. A thread that only waits for the one doing the work blocks
// them, so the clean-up always interrupts the work itself: nothing carries
// on beside it (a verifier it stops is then never reported as failed, nor
// an answer it gave in dying written down).
class InterruptsOnThisThread {
public:
  explicit InterruptsOnThisThread(bool blocked);
  ~InterruptsOnThisThread();
  InterruptsOnThisThread(const InterruptsOnThisThread&) = delete;
  InterruptsOnThisThread& operator=(const InterruptsOnThisThread&) = delete;

private:
  sigset_t saved_;
};

} // namespace Torvane::Prelude
