#pragma once
// A silent checker over a diagnostic typing system's builtin set, and the
// text of the developer error an action raises.
#include <string>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Type/Monad.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Logging.hpp"

namespace DiagnosticFixtures {

template <class B>
struct Checker {
  Torvane::Prelude::SilentBackend backend;
  Torvane::Prelude::Logger logger{backend, Torvane::Prelude::NoDetail};
  Torvane::Compile::Type::Monad::Class::TypeChecker<B> tc{
      logger, Torvane::Compile::Type::Monad::Class::TypingDeclCtx<B>{},
      Torvane::Compile::Type::Monad::Class::InstanceCandidates<B>{}};
};

// The text of the developer error the action raises ("" when it raises none).
template <class A>
std::string devErrorOf(A&& action) {
  namespace Error = Torvane::Compile::Error;
  try {
    action();
  } catch (const Error::CompileErrorException& e) {
    if (const auto* d = e.error().get_if<Error::DevError>()) return Torvane::Prelude::layoutAsText(d->message);
    return "another compile error";
  }
  return "";
}

} // namespace DiagnosticFixtures
