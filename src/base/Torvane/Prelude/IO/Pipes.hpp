#pragma once
// Reading the pipes of child processes.
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace Torvane::Prelude {

// Reads the pipes `fds` as data arrives, so that a child that fills one of
// them is never blocked while another is waited for, until every pipe has
// ended. `onData(i, bytes)` gets what pipe i sent, in order. `onEnd(i,
// failed)` is called once when pipe i ends (at its end of file, or with
// `failed` when reading it failed) and returns whether to go on reading
// the others. False when `onEnd` stopped the reading or `poll` failed.
bool readPipes(const std::vector<int>& fds, const std::function<void(std::size_t, std::string_view)>& onData,
               const std::function<bool(std::size_t, bool)>& onEnd);

// What ends the reading of `readPipesUntil` before the pipes end: the
// child that writes them has exited, even if a process it started still
// holds them open.
struct PipeReadingEnd {
  // Becomes readable when `finished` should be asked (a process's pidfd);
  // -1 to ask after every wake-up, at least every `intervalMs` milliseconds.
  int fd = -1;
  int intervalMs = 100;
  std::function<bool()> finished;
};

// `readPipes` that also stops once `end.finished()` holds: what the pipes
// already hold is then read without waiting (at most `drainLimit` bytes
// each, since a process left behind may write without end) and the pipes
// that have not ended are left open.
bool readPipesUntil(const std::vector<int>& fds, const std::function<void(std::size_t, std::string_view)>& onData,
                    const std::function<bool(std::size_t, bool)>& onEnd, const PipeReadingEnd& end);
inline constexpr std::size_t drainLimit = std::size_t{1} << 20;

} // namespace Torvane::Prelude
