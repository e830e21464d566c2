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
  std::optional<std::int64_t> shift;  // see SubstContext
  std::int64_t shiftFrom = 0;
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
  Syntax::Rewrite::Step<E, E> pre(const E& e, std::int64_t d) {
    if (e.looseIndicesBelow(d)) return Syntax::Rewrite::Step<E, E>::done(e);
    if (auto run = e.metaRun()) return Syntax::Rewrite::Step<E, E>::done(metaRun(e, *run, d));
    return Syntax::Rewrite::Step<E, E>::descend();
  }

  // A meta over a run of variables (some at or past the depth), without
  // writing out the run: what its arguments written out become, as a run
  // again when they are still consecutive variables. Each variable of the
  // run is rewritten as `boundVar` rewrites it; under a lift all move
  // together, in O(1).
  E metaRun(const E& e, const typename E::MetaRun& run, std::int64_t d) {
    const Syntax::Provenance& p = e.provenance();
    if (shift && run.offset >= wrapAdd(d, shiftFrom)) {
      const std::int64_t offset = wrapAdd(run.offset, *shift);
      if (offset >= 0) return E::MetaOverVars(p, run.meta, run.count, offset);
    }
    std::vector<Syntax::Arg<Ix, B>> args;
    args.reserve(static_cast<std::size_t>(run.count));
    // Whether the results are still a run: consecutive variables, each
    // with the node's provenance.
    bool again = true;
    for (std::int64_t k = 0; k < run.count; ++k) {
      E v = boundVar(E::BoundVar(p, Ix(run.offset + run.count - 1 - k)), d);
      const auto* bv = v.asBoundVar();
      again = again && bv && bv->provenance == p &&
              (k == 0 || bv->var.value + 1 == args.back().expr.asBoundVar()->var.value);
      args.push_back(Syntax::Arg<Ix, B>{p, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, std::move(v)});
    }
    if (again) {
      const std::int64_t offset = args.back().expr.asBoundVar()->var.value;
      if (offset == run.offset) return e;
      if (offset >= 0) return E::MetaOverVars(p, run.meta, run.count, offset);
    }
    return mkAppMerged(p, E::Meta(p, run.meta), std::move(args));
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
  detail::SubstPolicy<B> policy{ctx.substitution, ctx.shift, ctx.shiftFrom, {}, 0, {}};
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
