#pragma once
// The big-stack runner: a recursive pass whose depth follows the nesting of
// its input (a checker walking a 100,000-element list literal) runs `f` on a
// helper thread with a large stack while the calling thread waits for it.
// Nothing runs concurrently, and the result or the exception of `f` is
// handed back unchanged. If the thread cannot be made, `f` runs on the
// caller's stack.
//
// A call made while already on a big stack runs `f` in place: the command
// itself runs on one big stack, so the passes it calls (one per property
// of a compile) share that thread instead of each making its own. A thread
// per pass made the allocator give each one fresh memory and hand it back
// on exit, so page faults and the kernel's flushes when memory is returned
// cost more than the pass.
#include <pthread.h>

#include <cstddef>
#include <exception>
#include <optional>
#include <utility>

namespace Torvane::Prelude {

// The default stack of `runOnBigStack`: 1 GiB (reserved address space; only
// the pages a run touches are backed by memory).
inline constexpr std::size_t bigStackSize = std::size_t(1) << 30;

// Whether this thread runs on a stack `runOnBigStack` made.
inline thread_local bool onBigStack = false;

template <class F>
auto runOnBigStack(F&& f, std::size_t stackSize = bigStackSize) -> decltype(f()) {
  using R = decltype(f());
  if (onBigStack) return f();
  struct Job {
    F* f;
    std::optional<R> result;
    std::exception_ptr error;
  } job{&f, std::nullopt, nullptr};
  auto trampoline = [](void* raw) -> void* {
    Job& j = *static_cast<Job*>(raw);
    onBigStack = true;
    try {
      j.result.emplace((*j.f)());
    } catch (...) {
      j.error = std::current_exception();
    }
    return nullptr;
  };
  pthread_attr_t attr;
  pthread_t thread;
  bool started = pthread_attr_init(&attr) == 0;
  if (started) {
    started = pthread_attr_setstacksize(&attr, stackSize) == 0 && pthread_create(&thread, &attr, trampoline, &job) == 0;
    pthread_attr_destroy(&attr);
  }
  if (!started) return f();
  pthread_join(thread, nullptr);
  if (job.error) std::rethrow_exception(job.error);
  return std::move(*job.result);
}

} // namespace Torvane::Prelude
