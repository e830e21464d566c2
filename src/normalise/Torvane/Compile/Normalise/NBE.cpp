// Evaluation for the standard builtins, and the messages of its developer
// errors.
#include "Torvane/Compile/Normalise/NBE.tpp"

#include "Torvane/Compile/Prelude/MonadContext.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Syntax/Builtin.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Normalise::NBE {

// Both the module and the exact name must match, so a `forallIndex` declared in any module other
// than `StdLib` gives false and is not taken for the library's quantifier.
bool isFiniteQuantifierIdentifier(const Identifier& x) noexcept {
  return x.module == Syntax::Module::StdLib && (x.name == "forallIndex" || x.name == "existsIndex");
}

namespace Error {

using namespace Torvane::Prelude;

namespace {
// The error functions below all end here: the document is laid out to plain text first, since the
// exception carries a string, and control never returns to the caller.
[[noreturn]] void raise(const Doc& doc) { throw DeveloperError(layoutAsText(doc)); }
} // namespace

void internalScopingError(const std::string& pass, const Syntax::Identifier& x) {
  raise(Compile::Prelude::MonadContext::internalScopingErrorDoc(pretty(pass), x));
}

void outOfBoundsError(const std::string& pass, std::size_t length, Expr::DeBruijn::Ix ix) {
  raise(Compile::Prelude::MonadContext::outOfBoundsErrorDoc(pretty(pass), length, ix));
}

// `what` is already a document, so the caller chooses how the expression is rendered; only the
// quotes and the pass name are added here.
void unexpectedExprError(const std::string& pass, const Doc& what) {
  raise(pretty("encountered unexpected expression") + space() + squotes(what) + space() + pretty("during") + space() +
        pretty(pass) + pretty("."));
}

// Same wording as `unexpectedExprError` for a plain string, plus a closing sentence that places
// the broken assumption in type-checking rather than in the pass named.
void resolutionError(const std::string& pass, const std::string& what) {
  raise(pretty("encountered unexpected expression") + space() + squotes(pretty(what)) + space() + pretty("during") +
        space() + pretty(pass) + pretty(".") + space() + pretty("We should have resolved this during type-checking."));
}

void malformedTypeClassOp(const std::string& shownOp) {
  raise(pretty("Malformed type class operation:") + space() + pretty(shownOp));
}

// `indent` encloses both lines, so `fun:` and `args:` line up two columns in, beneath the heading.
void visibilityMismatchError(const Doc& fun, const Doc& args) {
  raise(pretty("Visibility mismatch during normalisation:") + hardline() +
        indent(2, pretty("fun:") + space() + fun + hardline() + pretty("args:") + space() + args));
}

} // namespace Error

} // namespace Torvane::Compile::Normalise::NBE

TORVANE_INSTANTIATE_NORMALISE_NBE(Torvane::Syntax::Builtin)
