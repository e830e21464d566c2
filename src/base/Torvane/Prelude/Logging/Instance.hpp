#pragma once
// Running a computation with a logger: the settings of a run and the run
// helpers. Each run starts at call depth 0 with a fresh Logger over the
// chosen backend and passes it to the action:
//
//   runImmediateLogger(settings, [&](Logger& logger) { ... });
//   auto [result, records] = runDelayedLogger(MaxDetail, action);
//
// Exceptions of the action pass through.
#include <type_traits>
#include <utility>
#include <vector>

#include "Torvane/Prelude/Logging/Backend.hpp"
#include "Torvane/Prelude/Logging/Class.hpp"

namespace Torvane::Prelude {

struct LoggingSettings {
  LogHandle logHandle;
  LoggingLevel loggingLevel = NoDetail;
};

// The result of a delayed run and the records emitted, in order.
template <class R>
struct WithRecords {
  R result;
  std::vector<Message> records;
};
template <>
struct WithRecords<void> {
  std::vector<Message> records;
};

// Records go to the settings' handle at once; the level is the settings'.
template <class F>
decltype(auto) runImmediateLogger(const LoggingSettings& settings, F&& action) {
  ImmediateBackend backend(settings.logHandle);
  Logger logger(backend, settings.loggingLevel);
  return std::forward<F>(action)(logger);
}
template <class F>
decltype(auto) runImmediateLoggerT(const LoggingSettings& settings, F&& action) {
  return runImmediateLogger(settings, std::forward<F>(action));
}

// Level NoDetail; every record is dropped.
template <class F>
decltype(auto) runSilentLogger(F&& action) {
  SilentBackend backend;
  Logger logger(backend, NoDetail);
  return std::forward<F>(action)(logger);
}

// Records are collected and returned with the result.
template <class F>
auto runDelayedLogger(LoggingLevel level, F&& action) {
  using R = std::invoke_result_t<F&, Logger&>;
  DelayedBackend backend;
  Logger logger(backend, level);
  if constexpr (std::is_void_v<R>) {
    action(logger);
    return WithRecords<void>{backend.takeRecords()};
  } else {
    R result = action(logger);
    return WithRecords<R>{std::move(result), backend.takeRecords()};
  }
}

} // namespace Torvane::Prelude
