#pragma once
// Quoting: reading normalised values back as de Bruijn expressions, the
// second half of normalisation by evaluation (a normal form is the quote of
// the value).
//
// `quote(p, l, v)` reads v back for a place with l bound variables in
// scope: a `VBoundVar` at level v becomes the index l - v - 1 (the caller
// chooses l above every level in the value; it is not checked). Nodes built
// for heads, applications, universes and function types carry p; arguments
// and binders keep their own provenance, visibility and relevance. Quoting
// never evaluates: a closure becomes `Lam` with the empty provenance whose
// body has the captured environment substituted into it (the closure's own
// variable is `BoundVar p 0`, environment entry k is that entry's value
// quoted at l + 1). A body that refers past its environment is a broken
// invariant: the developer error "Mis-sized environment <n> when quoting
// variable 𝓲<j>". Nothing else fails.
//
// The walk itself is the expression core's (it also serves printing); this
// module gives it the normaliser's interface. Its stack depth does not grow
// with the depth of the value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Torvane/Compile/Prelude/Unnormalise.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Normalise::Quote {

using Expr::DeBruijn::Ix;
using Expr::DeBruijn::Lv;
using Expr::Normalised::Spine;
using Expr::Normalised::Value;
using Expr::Normalised::VArg;
using Expr::Normalised::VBinder;
using Syntax::Provenance;

template <class B>
Syntax::Expr<Ix, B> quote(const Provenance& p, Lv level, const Value<B>& v) {
  return Prelude::Unnormalise::quote<B>(p, level, v);
}

// The argument keeps its provenance, visibility and relevance; its value is
// quoted with p.
template <class B>
Syntax::Arg<Ix, B> quote(const Provenance& p, Lv level, const VArg<B>& a) {
  return Syntax::Arg<Ix, B>{a.provenance, a.visibility, a.relevance, quote<B>(p, level, a.expr)};
}

// The binder keeps its provenance, display form, visibility and relevance;
// its type is quoted with p.
template <class B>
Syntax::Binder<Ix, B> quote(const Provenance& p, Lv level, const VBinder<B>& b) {
  return Syntax::Binder<Ix, B>{b.provenance, b.displayForm, b.visibility, b.relevance, quote<B>(p, level, b.type)};
}

// The head applied to the quoted arguments (`normAppList`: the head itself
// for an empty spine).
template <class B>
Syntax::Expr<Ix, B> quoteApp(Lv level, const Provenance& p, Syntax::Expr<Ix, B> head, const Spine<B>& spine) {
  std::vector<Syntax::Arg<Ix, B>> args;
  args.reserve(spine.size());
  for (const VArg<B>& a : spine) args.push_back(quote<B>(p, level, a));
  return Syntax::normAppList(p, std::move(head), std::move(args));
}

// The replacement of index i when a closure is quoted: element i of the
// list. An index past the end is the developer error "Mis-sized
// environment <length> when quoting variable 𝓲<i>".
template <class B>
Expr::DeBruijn::SubstResult<Syntax::Expr<Ix, B>> envSubst(const std::vector<Syntax::Expr<Ix, B>>& list, Ix i) {
  std::optional<std::size_t> pos = Expr::DeBruijn::indexPosition(i, list.size());
  if (!pos) {
    using namespace ::Torvane::Prelude;
    throw DeveloperError(layoutAsText(pretty("Mis-sized environment") + space() +
                                      pretty(static_cast<std::uint64_t>(list.size())) + space() +
                                      pretty("when quoting variable") + space() + Expr::DeBruijn::prettyIx(i)));
  }
  return list[*pos];
}

// Quoting with the empty provenance, for callers without any context.
template <class B>
Syntax::Expr<Ix, B> unnormalise(Lv level, const Value<B>& v) {
  return quote<B>(Provenance{}, level, v);
}
template <class B>
Syntax::Arg<Ix, B> unnormalise(Lv level, const VArg<B>& a) {
  return quote<B>(Provenance{}, level, a);
}
template <class B>
Syntax::Binder<Ix, B> unnormalise(Lv level, const VBinder<B>& b) {
  return quote<B>(Provenance{}, level, b);
}

} // namespace Torvane::Compile::Normalise::Quote
