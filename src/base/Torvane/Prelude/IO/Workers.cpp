#include "Torvane/Prelude/IO/Workers.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <thread>

#include "Torvane/Prelude/Binary.hpp"
#include "Torvane/Prelude/IO/Interrupt.hpp"
#include "Torvane/Prelude/IO/Pipes.hpp"

namespace Torvane::Prelude {

namespace {

// What a worker sends is a sequence of frames, in the binary serialiser's
// form: the job's index (u64), then its result as a byte string. A worker
// that found no job left ends with a frame of index `doneMark` and no
// bytes; a stream without it is a failed worker's.
constexpr std::uint64_t doneMark = ~std::uint64_t{0};

std::string frame(std::uint64_t index, std::string_view bytes) {
  Encoder out;
  out.putU64(index);
  out.putBytes(bytes);
  return out.take();
}

// The counter the workers take their jobs from, in memory they share.
using JobCounter = std::atomic<std::size_t>;
static_assert(JobCounter::is_always_lock_free, "the job counter must work across processes");

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool sendFrame(int fd, std::uint64_t index, std::string_view bytes) {
  const std::string f = frame(index, bytes);
  return writeAll(fd, f.data(), f.size());
}

[[noreturn]] void workerMain(pid_t parent, int out, JobCounter& next, std::size_t count,
                             const std::function<std::string(std::size_t)>& job) {
  // A worker outlives no parent: it is killed when the thread that made it
  // ends (and checks that it has not already ended).
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(1);
  // An interruption is the parent's to clean up; a worker just ends.
  resetInterruptHandlers();
  // A parent that stopped listening makes a write fail, not kill the worker.
  ::signal(SIGPIPE, SIG_IGN);
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0 || ::dup2(devNull, STDOUT_FILENO) < 0 || ::dup2(devNull, STDERR_FILENO) < 0) ::_exit(1);
  ::close(devNull);
  try {
    for (;;) {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) break;
      if (!sendFrame(out, i, job(i))) ::_exit(1);
    }
    if (!sendFrame(out, doneMark, {})) ::_exit(1);
  } catch (...) {
    ::_exit(1);
  }
  ::_exit(0);
}

struct Worker {
  pid_t pid;
  int fd;
  std::string received;
  // Stopped and waited for by an interrupted run before it removes the
  // folder the worker writes into.
  std::unique_ptr<StoppedOnInterrupt> stopped;
};

// Reads every worker's stream to its end. False as soon as one ends without
// its closing frame, or a read fails.
bool collect(std::vector<Worker>& workers) {
  std::vector<int> fds;
  for (const Worker& worker : workers) fds.push_back(worker.fd);
  const std::string done = frame(doneMark, {});
  return readPipes(
      fds, [&](std::size_t w, std::string_view bytes) { workers[w].received.append(bytes); },
      [&](std::size_t w, bool failed) { return !failed && std::string_view(workers[w].received).ends_with(done); });
}

// Splits the workers' streams into the results of the jobs; nothing unless
// every job's result came exactly once.
std::optional<std::vector<std::string>> results(const std::vector<Worker>& workers, std::size_t count) {
  std::vector<std::string> out(count);
  std::vector<char> seen(count, 0);
  try {
    for (const Worker& worker : workers) {
      Decoder in(worker.received);
      for (;;) {
        const std::uint64_t index = in.getU64();
        std::string bytes = in.getBytes();
        if (index == doneMark) {
          if (!bytes.empty() || !in.atEnd()) return std::nullopt;
          break;
        }
        if (index >= count || seen[index]) return std::nullopt;
        seen[index] = 1;
        out[index] = std::move(bytes);
      }
    }
  } catch (const DecodeError&) {
    return std::nullopt;
  }
  if (std::find(seen.begin(), seen.end(), 0) != seen.end()) return std::nullopt;
  return out;
}

} // namespace

std::size_t availableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<std::size_t>(n);
  }
  return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

std::optional<std::vector<std::string>> runInWorkerProcesses(std::size_t count, std::size_t workers,
                                                             const std::function<std::string(std::size_t)>& job) {
  workers = std::min(workers, count);
  if (workers < 2) return std::nullopt;
  void* shared = ::mmap(nullptr, sizeof(JobCounter), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return std::nullopt;
  JobCounter* next = new (shared) JobCounter(0);

  const pid_t self = ::getpid();
  std::vector<Worker> started;
  bool ok = true;
  for (std::size_t w = 0; w < workers; ++w) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      ok = false;
      break;
    }
    // No interruption between the fork and the registration.
    InterruptsDeferred deferred;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      workerMain(self, fds[1], *next, count, job);
    }
    ::close(fds[1]);
    if (pid < 0) {
      ::close(fds[0]);
      ok = false;
      break;
    }
    started.push_back({pid, fds[0], {}, std::make_unique<StoppedOnInterrupt>(pid, StopProcess::Alone)});
  }
  if (ok) ok = collect(started);
  // After a failure the rest of the work is wasted (the caller redoes it):
  // no worker takes another job. The jobs under way are let finish rather
  // than killed, so that none leaves a half-written file behind.
  if (!ok) next->store(count);
  for (Worker& worker : started) {
    ::close(worker.fd);
    // Unregistered before the process number is freed.
    worker.stopped.reset();
    int status = 0;
    while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::munmap(shared, sizeof(JobCounter));
  if (!ok) return std::nullopt;
  return results(started, count);
}

} // namespace Torvane::Prelude
