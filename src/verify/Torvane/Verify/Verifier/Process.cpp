#include "Torvane/Verify/Verifier/Process.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/IO/Interrupt.hpp"
#include "Torvane/Prelude/IO/Pipes.hpp"

extern char** environ;

namespace Torvane::Verify::Verifier::Process {

using Torvane::Prelude::RunFailure;

namespace {

// Closes the descriptor when the object goes, on every path.
class Fd {
public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

private:
  int fd_ = -1;
};

[[noreturn]] void cannotStart(const std::string& path, int error) {
  throw RunFailure("Could not start the verifier '" + path + "': " + std::strerror(error));
}

void makePipe(Fd& readEnd, Fd& writeEnd, const std::string& path) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) cannotStart(path, errno);
  readEnd.reset(fds[0]);
  writeEnd.reset(fds[1]);
}

// Owns the spawn attributes for the call.
struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
};

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() { posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

// Whether the child has exited. It is left unreaped (a zombie), so that
// its process number, and with it the number of its process group, cannot
// be given to another process before the group is stopped.
bool hasExited(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  return info.si_pid == pid;
}

} // namespace

std::string executablePath(const std::string& path) {
  if (path.find('/') == std::string::npos || (!path.empty() && path.front() == '-')) return "./" + path;
  return path;
}

std::string argumentPath(const std::string& path) {
  if (!path.empty() && path.front() == '-') return "./" + path;
  return path;
}

ProcessOutcome runProcess(const std::string& executable, const std::vector<std::string>& arguments) {
  const std::string program = executablePath(executable);
  Fd outRead, outWrite, errRead, errWrite;
  makePipe(outRead, outWrite, program);
  makePipe(errRead, errWrite, program);

  FileActions file;
  // Standard input is the empty file, at end of input at once.
  if (posix_spawn_file_actions_addopen(&file.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0 ||
      posix_spawn_file_actions_adddup2(&file.actions, outWrite.get(), STDOUT_FILENO) != 0 ||
      posix_spawn_file_actions_adddup2(&file.actions, errWrite.get(), STDERR_FILENO) != 0)
    cannotStart(program, ENOMEM);

  std::vector<std::string> argvText;
  argvText.push_back(program);
  for (const std::string& a : arguments) argvText.push_back(a);
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The child leads a process group of its own, so that whatever it starts
  // can be stopped with it; its signal mask is the empty one.
  SpawnAttributes spawn;
  sigset_t none;
  sigemptyset(&none);
  if (posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK) != 0 ||
      posix_spawnattr_setpgroup(&spawn.attributes, 0) != 0 || posix_spawnattr_setsigmask(&spawn.attributes, &none) != 0)
    cannotStart(program, ENOMEM);

  pid_t pid = 0;
  // While it runs, an interrupted run stops the child's group.
  std::optional<Torvane::Prelude::StoppedOnInterrupt> stopped;
  {
    // No interruption between the start and the registration.
    Torvane::Prelude::InterruptsDeferred deferred;
    // posix_spawn (not posix_spawnp): the path is used as it is, never
    // looked up on PATH; a failed exec is reported here as the error number.
    const int spawned = ::posix_spawn(&pid, program.c_str(), &file.actions, &spawn.attributes, argv.data(), environ);
    if (spawned != 0) cannotStart(program, spawned);
    stopped.emplace(pid, Torvane::Prelude::StopProcess::Group);
  }
  outWrite.reset();
  errWrite.reset();

  // The query is done when the child exits, not when its pipes close: a
  // process it started may hold them open long after. Without a pidfd (an
  // older kernel) the child is asked every tenth of a second.
#ifdef SYS_pidfd_open
  Fd exitFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  Fd exitFd;
#endif
  ProcessOutcome outcome;
  // Both pipes are read as data arrives, so a child that fills one of them
  // is never blocked while the other is waited for; a pipe whose read fails
  // counts as ended.
  try {
    Torvane::Prelude::readPipesUntil(
        {outRead.get(), errRead.get()},
        [&](std::size_t i, std::string_view bytes) {
          if (i == 0) outcome.standardOutput.append(bytes);
          else outcome.standardErrorBytes += bytes.size();
        },
        [](std::size_t, bool) { return true; }, {exitFd.get(), 100, [&] { return hasExited(pid); }});
  } catch (...) {
    ::kill(-pid, SIGKILL);
    stopped.reset();
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw;
  }
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) throw RunFailure("Could not wait for the verifier '" + program + "': " + std::strerror(errno));
  }
  // What the child left running in its group ends with it.
  ::kill(-pid, SIGKILL);
  // Unregistered before the process number is freed.
  stopped.reset();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw RunFailure("Could not wait for the verifier '" + program + "': " + std::strerror(errno));
  }
  if (WIFSIGNALED(status)) outcome.status = -WTERMSIG(status);
  else if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  return outcome;
}

} // namespace Torvane::Verify::Verifier::Process
