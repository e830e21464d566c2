#include "Torvane/Verify/Verifier/Process.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/IO/Pipes.hpp"

extern char** environ;

namespace Torvane::Verify::Verifier::Process {

using Torvane::Prelude::FatalError;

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
  throw FatalError("Could not start the verifier '" + path + "': " + std::strerror(error));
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

  pid_t pid = 0;
  // posix_spawn (not posix_spawnp): the path is used as it is, never looked
  // up on PATH; a failed exec is reported here as the error number.
  const int spawned = ::posix_spawn(&pid, program.c_str(), &file.actions, nullptr, argv.data(), environ);
  if (spawned != 0) cannotStart(program, spawned);
  outWrite.reset();
  errWrite.reset();

  ProcessOutcome outcome;
  // Both pipes are read as data arrives, so a child that fills one of them
  // is never blocked while the other is waited for; a pipe whose read fails
  // counts as ended.
  Torvane::Prelude::readPipes(
      {outRead.get(), errRead.get()},
      [&](std::size_t i, std::string_view bytes) {
        if (i == 0) outcome.standardOutput.append(bytes);
        else outcome.standardErrorBytes += bytes.size();
      },
      [](std::size_t, bool) { return true; });
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw FatalError("Could not wait for the verifier '" + program + "': " + std::strerror(errno));
  }
  if (WIFSIGNALED(status)) outcome.status = -WTERMSIG(status);
  else if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  return outcome;
}

} // namespace Torvane::Verify::Verifier::Process
