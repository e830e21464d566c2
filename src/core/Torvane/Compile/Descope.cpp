// Descoping: the naming functions, and the instantiation for the standard
// builtins.
#include "Torvane/Compile/Descope.hpp"

#include <string>

#include "Torvane/Compile/Descope.tpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Descope {

Name naiveIxName(const Provenance&, Ix ix, const NamedBoundCtx&) {
  return Torvane::Prelude::layoutAsText(Expr::DeBruijn::prettyIx(ix));
}

Name namedIxName(const Provenance& p, Ix ix, const NamedBoundCtx& ctx) {
  // A negative index has no entry either: it is reported like one past the end.
  if (const std::optional<Name>* name = Prelude::Contexts::lookupIx(ctx, ix)) return *name ? **name : Name("_");
  using Torvane::Prelude::pretty;
  using Torvane::Prelude::space;
  Torvane::Prelude::Doc doc = pretty("During descoping found DeBruijn index") + space() + Expr::DeBruijn::prettyIx(ix) +
                              space() + pretty("greater than current context size") + space() +
                              pretty(static_cast<std::uint64_t>(ctx.size())) + space() +
                              Torvane::Prelude::parens(Syntax::prettyProvenance(p));
  Syntax::developerError(doc);
}

Name naiveLvName(const Provenance&, Lv lv) { return Torvane::Prelude::layoutAsText(Expr::DeBruijn::prettyLv(lv)); }

} // namespace Torvane::Compile::Descope

TORVANE_INSTANTIATE_COMPILE_DESCOPE(Torvane::Syntax::Builtin)
