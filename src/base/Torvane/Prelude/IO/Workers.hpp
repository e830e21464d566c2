#pragma once
// Worker processes for independent jobs over a snapshot of this process.
//
// The terms of the system are reference counted without atomics, so they
// cannot be shared between threads. Jobs that only read what the process
// already holds (the single properties of a compile, each writing files of
// its own) run instead in forked copies of the process: each worker takes
// the next job from a shared counter, runs it, and sends the bytes the job
// returns back through a pipe.
//
// A run is all or nothing: when any worker fails (its job threw, it
// crashed or was killed, a process or pipe could not be made), the others
// finish the job they are running but take no further one, nothing is
// returned, and the caller runs the jobs itself. Its errors are then
// reported exactly as in a run on one process, and a failure never depends
// on how the jobs were spread.
//
// A worker never writes to the standard streams (they are sent to
// /dev/null) and leaves with _exit, so neither buffered output nor exit
// handlers of the parent run twice.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Torvane::Prelude {

// The number of processors this process may run on (at least 1).
std::size_t availableProcessors();

// Runs job(0) ... job(count - 1) in at most `workers` forked processes and
// returns their results in job order; nothing when a worker failed (see
// above). `job` runs in the workers only. With fewer than two jobs or two
// workers, nothing is forked and nothing is returned.
std::optional<std::vector<std::string>> runInWorkerProcesses(std::size_t count, std::size_t workers,
                                                             const std::function<std::string(std::size_t)>& job);

} // namespace Torvane::Prelude
