#pragma once
// The frame of the diagnostic typing systems' solvers: every constraint is
// an instance constraint whose goal is one of the system's relations
// applied to types of the system, decided by one rule per relation.
//
// `solveRelationConstraint<Relation>` substitutes the solved metas into the
// constraint, logs it ("Forced: ..."), finds its relation and explicit
// arguments, and asks the system's rules. A rule either finds the
// constraint stuck on metas (it goes back to the store, blocked on them) or
// makes progress (the constraint's own meta is solved with the unit literal
// and the new constraints are added). A goal that is not a relation is the
// developer error "Unexpected non-type-class instance argument found.".
//
// `Rule<B>` is what a rule works with: the checker and the constraint, and
// the answers every rule gives (malformed, blocked, unifications).
#include <optional>
#include <utility>
#include <vector>

#include "Torvane/Compile/Type/Constraint/Core.hpp"
#include "Torvane/Compile/Type/Monad/Class.hpp"

namespace Torvane::Backend::Queries::Error::RelationSolver {

template <class B>
bool isMeta(const Expr::Normalised::Value<B>& v) {
  return v.asMeta() != nullptr;
}

template <class B>
struct Rule {
  using TC = Compile::Type::Monad::Class::TypeChecker<B>;
  using K = Compile::Type::Monad::Class::ContextualisedInstanceConstraint<B>;
  using V = Expr::Normalised::Value<B>;
  using Progress = Compile::Type::Core::ConstraintProgress<B>;
  using Constraint = Compile::Type::Core::ContextualisedConstraint<B>;

  TC& tc;
  const K& k;

  Rule(TC& tc, const K& k) : tc(tc), k(k) {}

  [[noreturn]] void malformed() const { Compile::Type::Constraint::Core::malformedConstraintError<B>(k); }
  Progress blockOn(const V& v) const {
    return Compile::Type::Constraint::Core::blockOn<B>(tc.logger(), {v.asMeta()->meta});
  }
  // Blocks on the first of x and y that is a meta. When neither is, no
  // later solution can unblock the constraint: it is malformed.
  Progress blockOnEither(const V& x, const V& y) const {
    if (isMeta(x)) return blockOn(x);
    if (isMeta(y)) return blockOn(y);
    malformed();
  }
  // The greatest of two functions (the branches of a conditional, the
  // elements of a vector or list literal), `maxRelation` being the
  // system's relation of the greatest of two types: a function over their
  // shared domain whose result is the greatest of their results. Nothing
  // when x and y are not both functions.
  std::optional<Progress> joinFunctions(const V& x, const V& y, const V& res, const B& maxRelation) const {
    const auto* f = x.asPi();
    const auto* g = y.asPi();
    if (!f || !g) return std::nullopt;
    V result = freshType();
    return progress({unify(f->binder.type, g->binder.type), unify(res, V::VPi(f->binder, result)),
                     subGoal(maxRelation, {f->body, g->body, result})});
  }
  // A new instance constraint: the relation applied to the explicit
  // arguments, in the constraint's context.
  Constraint subGoal(B relation, std::vector<V> args) const {
    const Syntax::Provenance none{};
    Expr::Normalised::Spine<B> spine;
    for (V& a : args)
      spine.push_back(
          Expr::Normalised::VArg<B>{none, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, std::move(a)});
    return Compile::Type::Constraint::Core::createSubInstance(tc, k.contextOf, k.objectIn.instanceOrigin,
                                                              Syntax::Relevance::Irrelevant,
                                                              V::VBuiltin(std::move(relation), std::move(spine)))
        .second;
  }
  // A fresh meta for one of the system's types (`Type`). The systems'
  // metas do not depend on bound variables, so its context is empty.
  V freshType() const {
    const Syntax::Provenance& p = k.contextOf.creationProvenance;
    return Compile::Type::Monad::Class::freshMeta(tc, p, Syntax::Expr<Expr::DeBruijn::Ix, B>::Universe(p, Syntax::UniverseLevel{0}), {})
        .second.normalised;
  }
  Constraint unify(V a, V b) const {
    return Compile::Type::Constraint::Core::createInstanceUnification(tc, k.contextOf, k.objectIn.instanceOrigin,
                                                                      std::move(a), std::move(b));
  }
  Progress progress(std::vector<Constraint> cs) const { return Compile::Type::Core::Progress<B>{std::move(cs)}; }
};

// Decides one constraint (already taken out of the store) with
// `decide(R(tc, k), relation, explicitArguments)`, R being `Rule<B>` or a
// system's extension of it.
template <class Relation, class R, class B, class Decide>
void solveRelationConstraint(Compile::Type::Monad::Class::TypeChecker<B>& tc,
                             const Compile::Type::Monad::Class::ContextualisedInstanceConstraint<B>& k0,
                             Decide&& decide) {
  using Value = Expr::Normalised::Value<B>;
  namespace Class = Compile::Type::Monad::Class;
  namespace TypeCore = Compile::Type::Core;
  Class::ContextualisedInstanceConstraint<B> k{Class::substMetas(tc, k0.objectIn), k0.contextOf};
  Compile::Type::Constraint::Core::logForced<Class::TypeChecker<B>, B>(tc, k);
  const auto* goal = k.objectIn.instanceGoal.asBuiltin();
  const auto* relation = goal ? std::get_if<Relation>(&goal->builtin.value) : nullptr;
  if (!relation)
    Compile::Error::compilerDeveloperError(Torvane::Prelude::Doc("Unexpected non-type-class instance argument found."));
  std::vector<Value> args;
  for (const auto& a : goal->spine)
    if (a.visibility.isExplicit()) args.push_back(a.expr);

  TypeCore::ConstraintProgress<B> outcome = decide(R(tc, k), *relation, args);
  if (auto* stuck = std::get_if<TypeCore::Stuck>(&outcome)) {
    k.contextOf.blockedBy = std::move(stuck->metas);
    Class::addConstraints(tc, {TypeCore::ContextualisedConstraint<B>{TypeCore::Constraint<B>(std::move(k.objectIn)),
                                                                     std::move(k.contextOf)}});
    return;
  }
  const auto unit = Syntax::Expr<Expr::DeBruijn::Ix, B>::Builtin(k.contextOf.creationProvenance,
                                                                 B{Syntax::BuiltinConstructor::LUnit()});
  Class::solveMeta(tc, k.objectIn.instanceSolutionMeta, unit, k.contextOf.boundContext);
  Class::addConstraints(tc, std::get<TypeCore::Progress<B>>(outcome).newConstraints);
}

} // namespace Torvane::Backend::Queries::Error::RelationSolver
