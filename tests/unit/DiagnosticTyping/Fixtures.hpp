#pragma once
// The names the diagnostic typing tests use, a silent checker over a
// system's builtin set, and the text of the developer error an action
// raises.
#include <string>

#include "Torvane/Backend/Queries/Error/Linearity.hpp"
#include "Torvane/Backend/Queries/Error/Polarity.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Type/Monad.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Logging.hpp"

namespace DiagnosticFixtures {

namespace Lin = Torvane::Backend::Queries::Error::Linearity;
namespace Pol = Torvane::Backend::Queries::Error::Polarity;
namespace Class = Torvane::Compile::Type::Monad::Class;
using Torvane::Expr::DeBruijn::Ix;
using LinB = Lin::Core::LinearityBuiltin;
using PolB = Pol::Core::PolarityBuiltin;

template <class B>
struct Checker {
  Torvane::Prelude::SilentBackend backend;
  Torvane::Prelude::Logger logger{backend, Torvane::Prelude::NoDetail};
  Class::TypeChecker<B> tc{logger, Class::TypingDeclCtx<B>{}, Class::InstanceCandidates<B>{}};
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
