#pragma once
// Definitions of Force.hpp. Included only by the .cpp files that
// instantiate the checker for a builtin set.
//
// Forcing is a rewrite over the value engine (Expr/ValueWalk.hpp), through
// nested builtin-function applications and chains of solved metas, so a
// deep stuck arithmetic term does not deepen the C++ stack.
#include <cstddef>
#include <vector>

#include "Torvane/Compile/Normalise/Builtin.hpp"
#include "Torvane/Compile/Normalise/NBE.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Compile/Type/Force.hpp"
#include "Torvane/Compile/Type/Meta/Substitution.hpp"
#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Expr/ValueWalk.hpp"
#include "Torvane/Prelude/Logging.hpp"

namespace Torvane::Compile::Type::Force {

namespace detail {

template <class B>
Normalise::Builtin::EvalApp<B> evalAppOf(MonadNorm<B>& norm) {
  return [&norm](const Value<B>& f, const Spine<B>& args) { return Normalise::NBE::evalApp<B>(norm, f, args); };
}

// Follows solved metas at the head of v until the head is no longer a
// solved meta. Gives the value reached (absent when v's head is not a
// solved meta) and, when the head reached is an unsolved meta, that meta.
template <class B, class MetaSubst>
std::pair<std::optional<Value<B>>, std::optional<MetaID>> followMetas(MonadNorm<B>& norm, const MetaSubst& subst,
                                                                      const Value<B>& v) {
  std::optional<Value<B>> current;
  const Value<B>* at = &v;
  while (auto meta = at->asMeta()) {
    const auto* solution = subst.lookup(meta->meta);
    if (!solution) return {current, meta->meta};
    current = Meta::Substitution::applySolution<B>(norm, *solution, *meta);
    at = &*current;
  }
  return {current, std::nullopt};
}

// Forcing as a rewrite over the value engine: the head is followed through
// solved metas; an application of a builtin function has its arguments
// forced and is evaluated again when one of them changed; anything else is
// left as it is. The unsolved metas met in head positions are collected.
template <class B, class MetaSubst>
struct Forcing {
  using Step = Expr::Normalised::ValueWalk::Step<B>;
  using Iface = Expr::BuiltinInterface::BuiltinInterface<B>;
  MonadNorm<B>& norm;
  const MetaSubst& subst;
  Core::MetaSet blocking;

  Step pre(const Value<B>& value, const Expr::Normalised::ValueWalk::NoCtx&) {
    auto [reached, unsolved] = followMetas<B>(norm, subst, value);
    if (unsolved) {
      blocking.insertInPlace(*unsolved);
      return Step::done(reached ? std::move(*reached) : value);
    }
    const Value<B>& at = reached ? *reached : value;
    if (auto b = at.asBuiltin(); b && Iface::getBuiltinFunction(b->builtin))
      return reached ? Step::instead(std::move(*reached)) : Step::descend();
    return Step::done(reached ? std::move(*reached) : value);
  }
  // A builtin-function application one of whose arguments changed.
  Value<B> rebuild(const Value<B>& v, std::vector<Value<B>> forced, const Expr::Normalised::ValueWalk::NoCtx&) {
    const auto* b = v.asBuiltin();
    Spine<B> args = b->spine;
    for (std::size_t i = 0; i < args.size(); ++i) args[i].expr = std::move(forced[i]);
    return Normalise::Builtin::evalBuiltin<B>(evalAppOf<B>(norm), b->builtin, std::move(args));
  }
};

} // namespace detail

template <class B, class MetaSubst>
ForceResult<B> forceExpr(MonadNorm<B>& norm, const MetaSubst& subst, const Value<B>& v) {
  detail::Forcing<B, MetaSubst> forcing{norm, subst, {}};
  Value<B> forced = Expr::Normalised::ValueWalk::rewrite<B>(v, forcing);
  ForceResult<B> out;
  // Forcing changed the value exactly when it gives another node.
  if (!forced.sameNode(v)) out.value = std::move(forced);
  out.blockingMetas = std::move(forcing.blocking);
  return out;
}

template <class B, class MetaSubst>
std::pair<Value<B>, Core::MetaSet> forceHead(MonadNorm<B>& norm, const MetaSubst& subst,
                                                const Core::ConstraintContext<B>& ctx, const Value<B>& v) {
  ForceResult<B> r = forceExpr<B>(norm, subst, v);
  if (!r.value) return {v, std::move(r.blockingMetas)};
  Torvane::Prelude::logDebug(norm.logger(), Torvane::Prelude::LoggingLevel::MaxDetail, [&] {
    auto names = Core::boundContextOf(ctx);
    return Torvane::Prelude::Doc("forced ") + Print::prettyFriendly(Prelude::WithContext(v, names)) +
           Torvane::Prelude::Doc(" to ") + Print::prettyFriendly(Prelude::WithContext(*r.value, names));
  });
  return {std::move(*r.value), std::move(r.blockingMetas)};
}

} // namespace Torvane::Compile::Type::Force
