#pragma once
// The frame every constraint solver of the checker shares: the retry loop
// over one constraint list, the makers of derived constraints, the reading
// of instance goals and candidates, the making of table candidates from
// expression builders, and the developer error for a type-class constraint
// of a shape no solver handles.
//
// The solvers are templates over the checker context `TC`: the checker
// object `Monad::Class::TypeChecker<B>` in the system (a small stand-in in
// the unit tests). They reach it through the checker's free functions,
// found by argument-dependent lookup (`getMetaCtx`, `getMetaType`,
// `getMetaProvenance`, `solveMeta`, `freshMeta`, `copyContext`,
// `addUnificationConstraints`, `addConstraints`, `substMetas`,
// `getUnsolvedMetas`, `trackSolvedMetas`), its members `logger()` and its
// normaliser base `MonadNorm<B>`, and the hooks below (defined here for the
// checker object): `solverUsesDependentMetas`, `lookupMetaSolution`,
// `forceHeadOf`, `snapshotMetaState`, `restoreMetaState`.
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Type/TypingError.hpp"
#include "Torvane/Compile/Normalise/Quote.hpp"
#include "Torvane/Compile/Prelude/Contextualised.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Compile/Type/Core.hpp"
#include "Torvane/Compile/Type/Force.hpp"
#include "Torvane/Compile/Type/Monad/Class.hpp"
#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Expr/DSL.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Type::Constraint::Core {

using namespace Type::Core;
using Expr::DeBruijn::Lv;
using Expr::Normalised::GluedExpr;
using Expr::Normalised::Spine;
using Expr::Normalised::Value;
using Expr::Normalised::ValueKind;
using Expr::Normalised::VArg;
using Torvane::Prelude::Doc;
using Torvane::Prelude::LoggingLevel;

using Meta::Set::MetaSet;

template <class B>
using UnificationWithContext = WithConstraintContext<UnificationConstraint<B>, B>;
template <class B>
using InstanceWithContext = WithConstraintContext<InstanceConstraint<B>, B>;
template <class B>
using ConstraintWithContext = WithConstraintContext<Type::Core::Constraint<B>, B>;

inline MetaSet metaSetUnion(MetaSet a, const MetaSet& b) { return std::move(a) | b; }

// ---- Hooks on the checker object ---------------------------------------------------------

template <Monad::Class::HasTypeSystem B>
bool solverUsesDependentMetas(Monad::Class::TypeChecker<B>&) {
  return Monad::Class::useDependentMetas<B>();
}

// The current solution of m, if any.
template <class B>
std::optional<Meta::Substitution::MetaSolution<B>> lookupMetaSolution(Monad::Class::TypeChecker<B>& tc, MetaID m) {
  if (const auto* sol = Monad::Class::getMetaSubstitution(tc).lookup(m)) return *sol;
  return std::nullopt;
}

// The value with its head forced under the current solutions, and the
// metas blocking it.
template <class B>
std::pair<Value<B>, MetaSet> forceHeadOf(Monad::Class::TypeChecker<B>& tc, const ConstraintContext<B>& ctx, const Value<B>& v) {
  return Force::forceHead<B>(tc, Monad::Class::getMetaSubstitution(tc), ctx, v);
}

// The environment of a bound context's own variables: remembered by the
// checker (an instance trial under n binders would otherwise build it in
// O(n) for every candidate); built afresh on other contexts.
template <class TC, class B>
Expr::Normalised::Env<B> boundContextEnvOf(TC& tc, const TypingBoundCtx<B>& ctx) {
  if constexpr (std::is_same_v<TC, Monad::Class::TypeChecker<B>>)
    return tc.boundContextEnv(ctx);
  else
    return Prelude::Contexts::typingBoundContextToEnv<B>(ctx);
}

// A copy of the checker state (cheap: its containers are persistent) and
// its reinstatement.
template <class B>
Monad::Class::TypeCheckerState<B> snapshotMetaState(Monad::Class::TypeChecker<B>& tc) {
  return tc.getMetaState();
}
template <class B>
void restoreMetaState(Monad::Class::TypeChecker<B>& tc, Monad::Class::TypeCheckerState<B> state) {
  tc.modifyMetaCtx([&](const Monad::Class::TypeCheckerState<B>&) { return std::move(state); });
}

// ---- Printing ------------------------------------------------------------------------

// A value quoted at the size of the bound context and printed with its
// names, in the surface syntax.
template <class B>
Doc prettyValueIn(const TypingBoundCtx<B>& ctx, const Value<B>& v) {
  auto e = Normalise::Quote::unnormalise<B>(Lv(static_cast<std::int64_t>(ctx.size())), v);
  return Print::prettyExternal(Prelude::WithContext(e, Prelude::Contexts::boundContextOf(ctx)));
}

// "#<id>.  <lhs> ~ <rhs>"
template <class B>
Doc prettyUnification(const UnificationWithContext<B>& c) {
  const auto& ctx = c.contextOf.boundContext;
  return Print::prettyUnificationConstraint(c.contextOf.constraintID, prettyValueIn<B>(ctx, c.objectIn.lhs),
                                            prettyValueIn<B>(ctx, c.objectIn.rhs));
}

// A value as the user would write it: quoted at the size of the bound
// context (quoting never logs), named after that context's binders, builtins
// converted to the standard ones, the arguments the checker inserted left
// out, in the surface syntax.
template <class B>
Doc prettyValueFriendlyIn(const TypingBoundCtx<B>& ctx, const Value<B>& v) {
  return Print::prettyFriendly(Prelude::WithContext(v, Prelude::Contexts::boundContextOf(ctx)));
}

// "#<id>.  <meta> <= <goal>", the goal as the user would write it: the
// form of the instance and index solvers' "Forced:" records.
template <class B>
Doc prettyInstance(const InstanceWithContext<B>& c) {
  return Print::prettyInstanceConstraint(c.contextOf.constraintID, c.objectIn.instanceSolutionMeta,
                                         prettyValueFriendlyIn<B>(c.contextOf.boundContext, c.objectIn.instanceGoal));
}

// The record an instance or index solver writes, at `MaxDetail`, before it
// decides a constraint: "Forced: #<id>.  <meta> <= <goal>".
template <class TC, class B>
void logForced(TC& tc, const InstanceWithContext<B>& c) {
  Torvane::Prelude::logDebug(tc.logger(), LoggingLevel::MaxDetail, [&] { return Doc("Forced:") + " " + prettyInstance<B>(c); });
}

// The same with the goal in the verbose form (developer errors).
template <class B>
Doc prettyInstanceVerbose(const InstanceWithContext<B>& c) {
  return Print::prettyInstanceConstraint(c.contextOf.constraintID, c.objectIn.instanceSolutionMeta,
                                         Print::prettyVerbose(c.objectIn.instanceGoal));
}

// ---- Retry loop ------------------------------------------------------------------------

// Whether a constraint is attempted given the recently solved metas: when
// it is not blocked, or when its blocking set meets them. A constraint
// blocked by the empty set is never attempted again.
template <class B>
bool isUnblocked(const ConstraintContext<B>& ctx, const MetaSet& recentlySolved) {
  return !isStillBlocked(recentlySolved, ctx.blockedBy);
}

// Runs `solve` over the constraints of one list of the store until a cycle
// finds nothing to attempt. Each cycle takes the constraints it may attempt
// out of the list (`take(recentlySolved)`, in store order; the blocked ones
// stay, so a constraint being attempted is absent from it), then attempts
// them, each in a "trying:" section; the solver alone decides what goes
// back. The next cycle is given the metas solved during this one.
template <class TC, class T, class Printer, class Take, class Solve>
void runConstraintSolverTaking(TC& tc, Printer&& print, Take&& take, Solve&& solve, MetaSet recentlySolved) {
  while (true) {
    std::vector<T> unblocked = take(recentlySolved);
    if (unblocked.empty()) return;
    recentlySolved = trackSolvedMetas(tc, [&] {
      for (const T& c : unblocked)
        Torvane::Prelude::logCompilerSection(
            tc.logger(), LoggingLevel::MaxDetail, [&] { return Doc("trying:") + " " + print(c); }, [&] { solve(c); });
    });
  }
}

// The same over a list read whole (`get`) and written back whole (`set`):
// each cycle writes the blocked constraints back as the whole list.
template <class TC, class T, class Printer, class Get, class Set, class Solve>
void runConstraintSolver(TC& tc, Printer&& print, Get&& get, Set&& set, Solve&& solve, MetaSet recentlySolved) {
  runConstraintSolverTaking<TC, T>(
      tc, std::forward<Printer>(print),
      [&](const MetaSet& solved) {
        std::vector<T> unblocked;
        auto stored = get();
        if (stored.empty()) return unblocked;
        std::vector<T> blocked;
        for (auto& c : stored) (isUnblocked(c.contextOf, solved) ? unblocked : blocked).push_back(std::move(c));
        if (!unblocked.empty()) set(std::move(blocked));
        return unblocked;
      },
      std::forward<Solve>(solve), std::move(recentlySolved));
}

// The result of a rule-based solver stuck on metas: logs "stuck-on metas"
// with the list and yields `Stuck` on their set.
template <class B>
ConstraintProgress<B> blockOn(Torvane::Prelude::Logger& logger, const std::vector<MetaID>& metas) {
  Torvane::Prelude::logDebug(logger, LoggingLevel::MaxDetail, [&] {
    std::vector<Doc> docs;
    for (const MetaID& m : metas) docs.push_back(Print::prettyMetaID(m));
    return Doc("stuck-on metas") + " " + Torvane::Prelude::list(docs);
  });
  return ConstraintProgress<B>(Stuck{Meta::Set::fromList(metas)});
}

// ---- Derived constraints ---------------------------------------------------------------

// A unification constraint in a copy of the context (fresh number, same
// provenances and bound context, not blocked).
template <class TC, class B>
UnificationWithContext<B> unify(TC& tc, const ConstraintContext<B>& ctx, const UnificationConstraintOrigin<B>& origin,
                                Value<B> lhs, Value<B> rhs) {
  ConstraintContext<B> copy = copyContext(tc, ctx);
  return UnificationWithContext<B>{UnificationConstraint<B>{origin, std::move(lhs), std::move(rhs)}, std::move(copy)};
}

// `unify` with the origin `CheckingInstanceType`, as a `Constraint`.
template <class TC, class B>
ConstraintWithContext<B> createInstanceUnification(TC& tc, const ConstraintContext<B>& ctx,
                                                   const InstanceConstraintOrigin<B>& origin, Value<B> lhs, Value<B> rhs) {
  auto u = unify<TC, B>(tc, ctx, UnificationConstraintOrigin<B>(origin), std::move(lhs), std::move(rhs));
  return ConstraintWithContext<B>{Type::Core::Constraint<B>(std::move(u.objectIn)), std::move(u.contextOf)};
}

// A sub-instance constraint for `goal` with a fresh solution meta; gives the
// meta's expression and the constraint. The context is copied before the
// meta is made.
template <class TC, class B>
std::pair<Syntax::Expr<Ix, B>, ConstraintWithContext<B>> createSubInstance(TC& tc, const ConstraintContext<B>& ctx,
                                                                           const InstanceConstraintOrigin<B>& origin,
                                                                           Syntax::Relevance relevance, Value<B> goal) {
  ConstraintContext<B> copy = copyContext(tc, ctx);
  auto type = Normalise::Quote::quote<B>(ctx.creationProvenance, Lv(static_cast<std::int64_t>(ctx.boundContext.size())), goal);
  TypingBoundCtx<B> metaCtx = solverUsesDependentMetas(tc) ? ctx.boundContext : TypingBoundCtx<B>{};
  auto [meta, glued] = freshMeta(tc, ctx.creationProvenance, type, metaCtx);
  InstanceConstraint<B> k{origin, meta, relevance, std::move(goal)};
  return {glued.unnormalised, ConstraintWithContext<B>{Type::Core::Constraint<B>(std::move(k)), std::move(copy)}};
}

// ---- Instance goals and candidates -------------------------------------------------------

// The builtin at the head of an instance type (after implicit and instance
// function-type binders), or the sub-expression where the search stopped.
template <class B>
std::variant<B, Syntax::Expr<Ix, B>> findInstanceGoalHead(Syntax::Expr<Ix, B> e) {
  while (true) {
    if (auto b = e.asBuiltin()) return b->builtin;
    // A meta over a run of variables (the type of a binder whose type is
    // not known yet, met on every search of the context), unwritten.
    if (e.metaRun()) return e;
    if (auto app = e.asApp()) {
      if (auto h = app->fun.asBuiltin()) return h->builtin;
      return e;
    }
    if (auto pi = e.asPi()) {
      if (pi->binder.visibility.isExplicit()) return e;
      e = pi->body;
      continue;
    }
    return e;
  }
}

// The head of a candidate's type with the candidate; a candidate without a
// builtin head is a broken table and stops the run.
template <class B>
std::pair<B, InstanceCandidate<B>> extractHeadFromInstanceCandidate(const InstanceCandidate<B>& k) {
  auto head = findInstanceGoalHead<B>(k.candidateExpr);
  if (const B* b = std::get_if<B>(&head)) return {*b, k};
  using namespace Torvane::Prelude;
  Syntax::developerError(layoutAsText(pretty("Invalid builtin instance candidate:") + " " + Print::prettyVerbose(k.candidateExpr) +
                                      line() + pretty("Problematic subexpr:") + " " +
                                      Print::prettyVerbose(std::get<Syntax::Expr<Ix, B>>(head))));
}

// A candidate from a pair of builders (its type, then its solution), each
// run at binding depth 0 with the empty provenance: both are closed terms.
template <class B>
InstanceCandidate<B> mkCandidate(const std::pair<Expr::DSL::DSLExpr<B>, Expr::DSL::DSLExpr<B>>& builders) {
  const Syntax::Provenance none{};
  return InstanceCandidate<B>{Expr::DSL::fromDSL(none, builders.first), Expr::DSL::fromDSL(none, builders.second)};
}

// The goal taken apart: a builtin application with an empty telescope.
template <class B>
InstanceGoal<B> parseInstanceGoal(const Value<B>& goal) {
  if (auto b = goal.asBuiltin()) return InstanceGoal<B>{TypingBoundCtx<B>{}, b->builtin, b->spine};
  if (auto pi = goal.asPi(); pi && !pi->binder.visibility.isExplicit())
    Error::compilerDeveloperError(Doc("Instance goals with telescopes not yet supported"));
  Error::compilerDeveloperError(Doc("Malformed instance goal") + " " + Print::prettyVerbose(goal));
}

// "Malformed type-class constraint: #<id>.  <meta> <= <goal>"
template <class B>
[[noreturn]] void malformedConstraintError(const InstanceWithContext<B>& k) {
  Error::compilerDeveloperError(Doc("Malformed type-class constraint:") + " " + prettyInstanceVerbose<B>(k));
}

// The failure with the origins of its unification constraints substituted
// as they are shown (a failure is often caught and dropped, as when an
// instance candidate is rejected: the origins are walked only if it is
// shown).
template <class B>
TypingError<B> resolveTypingErrorOrigins(const TypingError<B>& error) {
  auto resolve = [](Type::Core::UnificationConstraint<B> u) {
    u.origin = Meta::Substitution::resolveOrigin<B>(u);
    u.originSolutions = {};
    return u;
  };
  if (const auto* failed = std::get_if<FailedUnificationConstraints<B>>(&error)) {
    FailedUnificationConstraints<B> out = *failed;
    for (auto& c : out.constraints) c.objectIn = resolve(std::move(c.objectIn));
    return out;
  }
  if (const auto* unsolved = std::get_if<UnsolvedConstraints<B>>(&error)) {
    UnsolvedConstraints<B> out = *unsolved;
    for (auto& c : out.constraints)
      if (auto* u = std::get_if<Type::Core::UnificationConstraint<B>>(&c.objectIn)) *u = resolve(std::move(*u));
    return out;
  }
  return error;
}

// A typing failure of the builtin set's checker, raised as a compile error.
template <class B>
[[noreturn]] void raiseTypingError(TypingError<B> error) {
  Error::throwCompileError(Error::mkTypingError<B>(std::move(error), &resolveTypingErrorOrigins<B>));
}

} // namespace Torvane::Compile::Type::Constraint::Core
