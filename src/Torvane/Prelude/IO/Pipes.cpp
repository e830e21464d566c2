/*
 * Multiplexes several pipes with poll, handing each chunk to onData and each ending to onEnd. The
 * descriptors are not closed here.
 */
#include "Torvane/Prelude/IO/Pipes.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <sys/types.h>

namespace Torvane::Prelude {

bool readPipes(const std::vector<int>& fds, const std::function<void(std::size_t, std::string_view)>& onData,
               const std::function<bool(std::size_t, bool)>& onEnd) {
  std::vector<pollfd> polls;
  for (int fd : fds) polls.push_back(pollfd{fd, POLLIN, 0});
  std::vector<char> buffer(std::size_t{1} << 16);
  std::size_t open = polls.size();
  while (open > 0) {
    if (::poll(polls.data(), polls.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (std::size_t i = 0; i < polls.size(); ++i) {
      // A negative descriptor is one that has ended: poll skips it.
      if (polls[i].fd < 0 || polls[i].revents == 0) continue;
      const ssize_t n = ::read(polls[i].fd, buffer.data(), buffer.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n > 0) {
        onData(i, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        continue;
      }
      // The slot stays in place, so the index i given to the callbacks keeps matching fds.
      polls[i].fd = -1;
      --open;
      if (!onEnd(i, n < 0)) return false;
    }
  }
  return true;
}

} // namespace Torvane::Prelude
