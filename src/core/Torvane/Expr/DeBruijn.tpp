#pragma once
// Definition of `subst` on de Bruijn expressions. Included only by the .cpp
// that instantiates the expression core for a builtin set.
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Syntax/Rewrite.hpp"

namespace Torvane::Expr::DeBruijn {

namespace detail {

// `subst` as a rewrite policy; the context is the depth (binders of the
// walked term crossed, plus the caller's starting depth).
template <class B>
struct SubstPolicy {
  using E = Expr<Ix, B>;
  const Substitution<E>& substitution;
  // A replacement value met at one depth is usually met again at the same
  // depth: keep its lifted form. The source is held, so its node cannot be
  // freed and its address reused.
  E liftedFrom;
  std::int64_t liftedDepth = 0;
  E lifted;
  // A type built by substituting one value into another holds the value
  // once per occurrence as one shared node; the engine rewrites such a node
  // once per depth, so nested substitutions (a chain of `let`s) stay linear.
  static constexpr bool shareResults = true;
  std::int64_t shareKey(std::int64_t d) const { return d; }

  std::int64_t under(std::int64_t d, const Syntax::Binder<Ix, B>&) const { return wrapAdd(d, 1); }

  // Only indices from the depth on are rewritten: a subterm whose loose
  // indices are all below it is returned as it is.
  Syntax::Rewrite::Step<E, E> pre(const E& e, std::int64_t d) const {
    if (e.looseIndicesBelow(d)) return Syntax::Rewrite::Step<E, E>::done(e);
    return Syntax::Rewrite::Step<E, E>::descend();
  }

  E boundVar(const E& e, std::int64_t d) {
    const Ix i = e.asBoundVar()->var;
    if (i.value < d) return e;
    SubstResult<E> r = substitution(Ix(wrapSub(i.value, d)));
    if (const Ix* j = std::get_if<Ix>(&r)) {
      const Ix k(wrapAdd(j->value, d));
      return k == i ? e : E::BoundVar(e.provenance(), k);
    }
    if (d <= 0) return std::get<E>(std::move(r));
    E v = std::get<E>(std::move(r));
    if (liftedFrom.isNull() || !v.sameNode(liftedFrom) || d != liftedDepth) {
      lifted = liftDBIndices(Lv(d), v);
      liftedFrom = std::move(v);
      liftedDepth = d;
    }
    return lifted;
  }

  E app(const E& e, E fun, std::vector<Syntax::Arg<Ix, B>> args, std::int64_t d) {
    const auto* node = e.asApp();
    bool changed = !fun.sameNode(node->fun);
    for (std::size_t k = 0; k < args.size() && !changed; ++k) changed = !args[k].expr.sameNode(node->args[k].expr);
    return changed ? mkAppMerged(e.provenance(), fun, std::move(args)) : e;
  }
};

} // namespace detail

template <class B>
Expr<Ix, B> SubstFamily<B>::substImpl(const SubstContext<Expr<Ix, B>>& ctx, const Expr<Ix, B>& target) {
  detail::SubstPolicy<B> policy{ctx.substitution, {}, 0, {}};
  return Syntax::Rewrite::rewrite<Ix, B>(target, ctx.depth.value, policy);
}

} // namespace Torvane::Expr::DeBruijn

// Instantiates `subst` for one builtin set; use once, in one .cpp, at
// namespace scope.
#define TORVANE_INSTANTIATE_EXPR_DEBRUIJN(BUILTIN) template struct Torvane::Expr::DeBruijn::SubstFamily<BUILTIN>;

// The standard builtins' instances are compiled once, in Expr/BuiltinInterface.cpp;
// every other file that includes this one links against them instead of
// compiling the members it uses again.
extern template struct Torvane::Expr::DeBruijn::SubstFamily<Torvane::Syntax::Builtin>;
