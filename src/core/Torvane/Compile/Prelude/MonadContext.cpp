// The developer errors of the context carrier's lookups.
#include "Torvane/Compile/Prelude/MonadContext.hpp"

namespace Torvane::Compile::Prelude::MonadContext {

// Each message is built as a Doc by one function and thrown by its counterpart in `detail`, so a
// caller can reuse the wording without raising anything.
Doc internalScopingErrorDoc(const Doc& pass, const Identifier& identifier) {
  using Torvane::Prelude::hsep;
  // `hsep` supplies the spaces between parts; the colon is joined to `pass` first so that no space
  // precedes it.
  return hsep({"Internal scoping error during", pass + Doc(":"), "declaration",
               Torvane::Prelude::squotes(Syntax::prettyIdentifier(identifier)), "not found in scope..."});
}

Doc outOfBoundsErrorDoc(const Doc& pass, std::size_t length, Ix ix) {
  using Torvane::Prelude::hsep;
  // The index can be negative: `getBoundVarByLv` with level 5 in a context of length 2 reports 2 -
  // 5 - 1 = -4.
  return hsep({"Internal scoping error during", pass + Doc(":"), "the bound context of length",
               Torvane::Prelude::squotes(Torvane::Prelude::pretty(static_cast<std::uint64_t>(length))),
               "is smaller than the found DB index", Expr::DeBruijn::prettyIx(ix)});
}

namespace detail {

namespace {
// Must not return: after a miss, `getDecl` would go on to dereference the end iterator.
[[noreturn]] void raise(const Doc& doc) { throw Torvane::Prelude::DeveloperError(Torvane::Prelude::layoutAsText(doc)); }
} // namespace

void internalScopingError(const Doc& pass, const Identifier& identifier) {
  raise(internalScopingErrorDoc(pass, identifier));
}

void outOfBoundsError(const Doc& pass, std::size_t length, Ix ix) { raise(outOfBoundsErrorDoc(pass, length, ix)); }

} // namespace detail

} // namespace Torvane::Compile::Prelude::MonadContext
