#pragma once
// The developer errors of evaluation. Each throws `DeveloperError` whose
// text names the pass; none returns.
#include <cstddef>
#include <string>

#include "Torvane/Compile/Print.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Syntax/Name.hpp"

namespace Torvane::Compile::Normalise::NBE::Error {

// "Internal scoping error during <pass>: declaration '<name>' not found in
// scope..."
[[noreturn]] void internalScopingError(const std::string& pass, const Syntax::Identifier& x);

// "Internal scoping error during <pass>: the bound context of length
// '<length>' is smaller than the found DB index 𝓲<ix>"
[[noreturn]] void outOfBoundsError(const std::string& pass, std::size_t length, Expr::DeBruijn::Ix ix);

// "encountered unexpected expression '<what>' during <pass>. We should have
// resolved this during type-checking."
[[noreturn]] void resolutionError(const std::string& pass, const std::string& what);

// "encountered unexpected expression '<what>' during <pass>."
[[noreturn]] void unexpectedExprError(const std::string& pass, const ::Torvane::Prelude::Doc& what);

// "Malformed type class operation: <op>"
[[noreturn]] void malformedTypeClassOp(const std::string& shownOp);

// "Visibility mismatch during normalisation:" and, indented by two, the
// closure after "fun:" and the arguments after "args:", each on its own
// line.
[[noreturn]] void visibilityMismatchError(const ::Torvane::Prelude::Doc& fun, const ::Torvane::Prelude::Doc& args);

// How values appear in these messages: the internal form of the logs
// (bound variables named by level, builtins converted, long vector literals
// shortened); a spine prints as a bracketed, comma-separated list.
template <class B>
::Torvane::Prelude::Doc describeValue(const Expr::Normalised::Value<B>& v) {
  return Print::prettyVerbose(v);
}
template <class B>
::Torvane::Prelude::Doc describeSpine(const Expr::Normalised::Spine<B>& spine) {
  return Print::prettyVerbose(spine);
}

template <class B>
[[noreturn]] void visibilityMismatch(const Expr::Normalised::Value<B>& fun, const Expr::Normalised::Spine<B>& args) {
  visibilityMismatchError(describeValue<B>(fun), describeSpine<B>(args));
}

// Applying a universe or a function type: "encountered unexpected
// expression '<head> <args>' during normalisation by evaluation."
template <class B>
[[noreturn]] void unexpectedHead(const char* head, const Expr::Normalised::Spine<B>& args) {
  unexpectedExprError("normalisation by evaluation", ::Torvane::Prelude::pretty(head) + ::Torvane::Prelude::space() + describeSpine<B>(args));
}

} // namespace Torvane::Compile::Normalise::NBE::Error
