#pragma once
// Loading specifications and check mode.
//
// Loading: the standard library and then the user's specification are each
// read, and either restored from the interface file beside them (when it
// holds the hash of the current text) or parsed, scope-checked, checked
// under the standard typing system and written to a fresh interface file.
// An interface file is written only after a successful check.
//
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
#include "Torvane/Compile/ObjectFile.hpp"
#include "Torvane/Libraries.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/Name.hpp"

namespace Torvane::TypeCheck {

struct TypeCheckOptions {
  std::string specification;
  Torvane::Backend::Prelude::TypingSystem typingSystem = Torvane::Backend::Prelude::TypingSystem::Standard;

  friend bool operator==(const TypeCheckOptions&, const TypeCheckOptions&) = default;
};

using CheckedProg = Compile::ObjectFile::CheckedProg;
using CheckedExpr = Syntax::Expr<Expr::DeBruijn::Ix, Syntax::Builtin>;

// Runs action(logger) with an immediate logger at the settings' level and
// handle (call depth 0). A compile error is logged at MinDetail, its
// message and a line end go to standard error, and the run ends with exit
// code 1 (`ExitRequest`).
template <class F>
decltype(auto) runCompileMonad(const Torvane::Prelude::LoggingSettings& settings, F&& action);

// The library's checked program (installed into the user folder first when
// needed).
CheckedProg loadLibrary(Torvane::Prelude::Logger& logger, const Libraries::Library& library);

// The checked program of a specification file, checked against the
// imports, restored from or written to its interface file.
CheckedProg typeCheckOrLoadProg(Torvane::Prelude::Logger& logger, Syntax::Module module,
                                const std::vector<CheckedProg>& imports, const std::string& path);

// The standard library (the one import) and the user's checked program.
std::pair<std::vector<CheckedProg>, CheckedProg> typeCheckUserProg(Torvane::Prelude::Logger& logger,
                                                                   const TypeCheckOptions& options);

// One expression checked against the standard library.
CheckedExpr parseAndTypeCheckExpr(Torvane::Prelude::Logger& logger, const std::string& text);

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
