#pragma once
// Check mode: loads the specification; under `Standard` that is all (no
// output, exit code 0). Under `Polarity` and `Linearity` the standard
// library and the specification are re-checked under that typing system and
// every property is written to standard output as "name : type", in program
// order; a failure of the re-check is reported like any compile error.
//
// A compile error anywhere ends the run with its rendered message on
// standard error and exit code 1 (`runCompileMonad`).
#include <string>
#include <utility>
#include <vector>

#include "Torvane/Backend/Prelude.hpp"
#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Logging.hpp"

namespace Torvane::TypeCheck {

struct TypeCheckOptions {
  std::string specification;
  Torvane::Backend::Prelude::TypingSystem typingSystem = Torvane::Backend::Prelude::TypingSystem::Standard;

  friend bool operator==(const TypeCheckOptions&, const TypeCheckOptions&) = default;
};

// Runs action(logger) with an immediate logger at the settings' level and
// handle (call depth 0). A compile error is logged at MinDetail, its
// message and a line end go to standard error, and the run ends with exit
// code 1 (`ExitRequest`).
template <class F>
decltype(auto) runCompileMonad(const Torvane::Prelude::LoggingSettings& settings, F&& action);

// Check mode.
void typeCheck(const Torvane::Prelude::LoggingSettings& settings, const TypeCheckOptions& options);

// ---- Definitions ------------------------------------------------------------------------

namespace detail {
[[noreturn]] void reportCompileErrorAndExit(const Compile::Error::CompileError& error);
} // namespace detail

template <class F>
decltype(auto) runCompileMonad(const Torvane::Prelude::LoggingSettings& settings, F&& action) {
  return Torvane::Prelude::runImmediateLogger(settings, [&](Torvane::Prelude::Logger& logger) -> decltype(auto) {
    try {
      return Compile::Error::Message::logCompileError(logger, [&]() -> decltype(auto) { return action(logger); });
    } catch (const Compile::Error::CompileErrorException& e) {
      detail::reportCompileErrorAndExit(e.error());
    }
  });
}

} // namespace Torvane::TypeCheck
