/*
 * Waits on several pipes at once with poll and passes each chunk to a callback on the calling
 * thread. Both public functions run one loop, with or without an end condition; once that
 * condition holds, a bounded pass that does not wait collects what is left. The bytes passed on
 * lie in one buffer that the next read overwrites, so a callback must copy what it keeps. No
 * descriptor is closed here.
 */
#include "Torvane/Prelude/IO/Pipes.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <sys/types.h>

namespace Torvane::Prelude {

namespace {

// Reads what the pipe holds now, without waiting; whether it ended.
bool drain(int fd, std::vector<char>& buffer, const std::function<void(std::string_view)>& onData) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;
  std::size_t total = 0;
  while (total < drainLimit) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return true;
    // Mostly EAGAIN: the pipe is empty but some process still holds its write end, so it has not
    // ended.
    if (n < 0) return false;
    onData(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    total += static_cast<std::size_t>(n);
  }
  return false;
}

bool readPipesWith(const std::vector<int>& fds, const std::function<void(std::size_t, std::string_view)>& onData,
                   const std::function<bool(std::size_t, bool)>& onEnd, const PipeReadingEnd* end) {
  std::vector<pollfd> polls;
  for (int fd : fds) polls.push_back(pollfd{fd, POLLIN, 0});
  // The end's descriptor, when it has one, is polled last.
  const bool endPolled = end && end->fd >= 0;
  if (endPolled) polls.push_back(pollfd{end->fd, POLLIN, 0});
  // With no descriptor to wake poll, the timeout makes sure `finished` is asked even while every
  // pipe is silent; -1 waits without limit.
  const int timeout = end && !endPolled ? end->intervalMs : -1;
  std::vector<char> buffer(std::size_t{1} << 16);
  std::size_t open = fds.size();
  while (open > 0) {
    const int ready = ::poll(polls.data(), polls.size(), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // A negative descriptor is one that has ended: poll skips it.
      if (polls[i].fd < 0 || polls[i].revents == 0) continue;
      // One read per pipe and round, so a busy pipe cannot starve the others. A hang-up without
      // data also comes here and reads 0.
      const ssize_t n = ::read(polls[i].fd, buffer.data(), buffer.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n > 0) {
        onData(i, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        continue;
      }
      // Marked rather than erased, so that index i still matches `fds`.
      polls[i].fd = -1;
      --open;
      if (!onEnd(i, n < 0)) return false;
    }
    // Without a descriptor, asked after every wake-up: a process left
    // behind that writes without pause must not hide the child's exit.
    const bool ask = end && (!endPolled || polls.back().revents != 0);
    if (open > 0 && ask && end->finished()) {
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (polls[i].fd < 0) continue;
        if (drain(polls[i].fd, buffer, [&](std::string_view bytes) { onData(i, bytes); })) {
          polls[i].fd = -1;
          if (!onEnd(i, false)) return false;
        }
      }
      // True even if some pipes never got their `onEnd` call.
      return true;
    }
  }
  return true;
}

} // namespace

bool readPipes(const std::vector<int>& fds, const std::function<void(std::size_t, std::string_view)>& onData,
               const std::function<bool(std::size_t, bool)>& onEnd) {
  return readPipesWith(fds, onData, onEnd, nullptr);
}

bool readPipesUntil(const std::vector<int>& fds, const std::function<void(std::size_t, std::string_view)>& onData,
                    const std::function<bool(std::size_t, bool)>& onEnd, const PipeReadingEnd& end) {
  return readPipesWith(fds, onData, onEnd, &end);
}

} // namespace Torvane::Prelude
