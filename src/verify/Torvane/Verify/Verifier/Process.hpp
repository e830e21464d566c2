#pragma once
// Running an outside program (a verifier) as a child process: started
// directly, without a shell, as the leader of a process group of its own,
// with its standard input at end of file, both output pipes drained while it
// runs, and its exit status. The call ends when the program exits, even if a
// process it started still holds its pipes; what it left running in its
// group is killed then. An interrupted run stops the group.
#include <string>
#include <vector>

namespace Torvane::Verify::Verifier::Process {

struct ProcessOutcome {
  // Positive or zero: the exit status; negative: killed by the signal whose
  // number is the status negated.
  int status = 0;
  std::string standardOutput;
  // How many bytes the child wrote to standard error; the text itself is
  // not kept, since nothing uses it and a child may write without end.
  std::size_t standardErrorBytes = 0;
};

// The path of a program as it is executed: "./" prefixed when it has no
// slash (so that a bare name always means the file in the current folder)
// or when it starts with "-".
std::string executablePath(const std::string& path);
// A path given to a child as an argument: "./" prefixed when it starts with
// "-", so that the child never reads it as an option.
std::string argumentPath(const std::string& path);

// Runs `executable` (made explicit by `executablePath`) with the
// arguments, in the current folder and environment, with the empty
// standard input, and waits for it. A program that cannot be started at all
// raises a RunFailure naming the path and the operating system's reason
// (exit status 1); so does a failure to wait for it.
ProcessOutcome runProcess(const std::string& executable, const std::vector<std::string>& arguments);

} // namespace Torvane::Verify::Verifier::Process
