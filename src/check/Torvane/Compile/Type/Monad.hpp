#pragma once
// Running the checker (module Torvane.Compile.Type.Monad): fresh runs,
// hypothetical runs on a copy of the state, and the operations that make
// metas and instance constraints the way the typing system asks
// (`useDependentMetas`).
//
//   runTypeChecker(logger, decls, instances, [&](TypeChecker<B>& tc) { ... })
//
// A hypothetical run works on a copy of the caller's state (O(1)); the
// caller's state never changes, whatever the trial does. A trial that
// fails with a compile error other than a developer error gives the error
// back (with the logging call depth put back to its value before the
// trial); a developer error, or any other exception, passes through.
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Normalise/NBE.hpp"
#include "Torvane/Compile/Type/Monad/Class.hpp"

namespace Torvane::Compile::Type::Monad {

using namespace Class;  // the checker object and its operations

// Runs action(tc) from the empty state; gives the result only.
template <class B, class A>
decltype(auto) runTypeChecker(Logger& logger, TypingDeclCtx<B> decls, InstanceCandidates<B> instances, A&& action) {
  TypeChecker<B> tc(logger, std::move(decls), std::move(instances));
  return std::forward<A>(action)(tc);
}

// The outcome of a trial: the compile error that ended it, or its result
// (std::monostate for a void action) and the state it ended in.
template <class R, class B>
struct HypotheticalOutcome {
  std::optional<Compile::Error::CompileError> failure;
  std::optional<R> result;
  std::optional<TypeCheckerState<B>> finalState;

  bool succeeded() const noexcept { return !failure.has_value(); }
};

// Runs action(tc) on a copy of tc's state (same declaration context and
// instance table), then puts tc's state back as it was.
template <class B, class A>
auto runTypeCheckerHypothetically(TypeChecker<B>& tc, A&& action) {
  using R0 = decltype(action(tc));
  using R = std::conditional_t<std::is_void_v<R0>, std::monostate, std::decay_t<R0>>;
  HypotheticalOutcome<R, B> outcome;
  const std::int64_t depth = tc.logger().getCallDepth();
  const TypeCheckerState<B> saved = tc.getMetaState();
  try {
    if constexpr (std::is_void_v<R0>) {
      std::forward<A>(action)(tc);
      outcome.result = std::monostate{};
    } else {
      outcome.result = std::forward<A>(action)(tc);
    }
    outcome.finalState = tc.getMetaState();
  } catch (const Compile::Error::CompileErrorException& e) {
    tc.modifyMetaCtx([&](const TypeCheckerState<B>&) { return saved; });
    if (e.error().get_if<Compile::Error::DevError>()) throw;
    tc.logger().setCallDepth(depth);
    outcome.failure = e.error();
    return outcome;
  } catch (...) {
    tc.modifyMetaCtx([&](const TypeCheckerState<B>&) { return saved; });
    throw;
  }
  tc.modifyMetaCtx([&](const TypeCheckerState<B>&) { return saved; });
  return outcome;
}

// Installs a trial's final state as the current one.
template <class B>
void adoptHypotheticalState(TypeChecker<B>& tc, TypeCheckerState<B> state) {
  tc.modifyMetaCtx([&](const TypeCheckerState<B>&) { return std::move(state); });
}

// A fresh meta of the given type: in the given bound context when the
// typing system uses dependent metas (applied to all its variables),
// otherwise in the empty context.
template <HasTypeSystem B>
std::pair<MetaID, GluedExpr<B>> freshMetaIdAndExpr(TypeChecker<B>& tc, const Provenance& p,
                                                   const Syntax::Expr<Ix, B>& type, const TypingBoundCtx<B>& ctx) {
  return freshMeta(tc, p, type, useDependentMetas<B>() ? ctx : TypingBoundCtx<B>{});
}
template <HasTypeSystem B>
GluedExpr<B> freshMetaExpr(TypeChecker<B>& tc, const Provenance& p, const Syntax::Expr<Ix, B>& type,
                           const TypingBoundCtx<B>& ctx) {
  return freshMetaIdAndExpr(tc, p, type, ctx).second;
}
// The same, the expression only (`freshMetaTermOnly`).
template <HasTypeSystem B>
Syntax::Expr<Ix, B> freshMetaTerm(TypeChecker<B>& tc, const Provenance& p, const Syntax::Expr<Ix, B>& type,
                                  const TypingBoundCtx<B>& ctx) {
  return freshMetaTermOnly(tc, p, type, useDependentMetas<B>() ? ctx : TypingBoundCtx<B>{});
}

// The operation that needs an instance: the operation, its arguments and
// its type.
template <class B>
struct InstanceOp {
  Syntax::Expr<Ix, B> op;
  std::vector<Syntax::Arg<Ix, B>> args;
  Syntax::Expr<Ix, B> opType;
};

// Makes the meta that stands for the instance's solution and adds the
// instance constraint `Resolve` for it (goal: the type-class type
// evaluated in ctx); gives the meta's expression.
template <HasTypeSystem B>
GluedExpr<B> createFreshInstanceConstraint(TypeChecker<B>& tc, const TypingBoundCtx<B>& ctx, const InstanceOp<B>& op,
                                           Syntax::Relevance relevance, const Syntax::Expr<Ix, B>& typeClassType) {
  auto [meta, metaExpr] = freshMetaIdAndExpr(tc, op.op.provenance(), typeClassType, ctx);
  const ConstraintID id = generateFreshConstraintID(tc);
  Value<B> goal = Normalise::NBE::eval<B>(tc, tc.boundContextEnv(ctx), typeClassType);
  Core::InstanceConstraint<B> constraint{Core::InstanceConstraintOrigin<B>{op.op, op.args, op.opType, typeClassType}, meta,
                                         relevance, std::move(goal)};
  ConstraintContext<B> context{id, typeClassType.provenance(), op.op.provenance(), std::nullopt, ctx};
  addInstanceConstraints(tc, std::vector<ContextualisedInstanceConstraint<B>>{
                                 ContextualisedInstanceConstraint<B>{std::move(constraint), std::move(context)}});
  return metaExpr;
}

// The argument to insert for an implicit binder (a fresh meta) or an
// instance binder (a fresh instance constraint's meta), marked as inserted
// by the checker. An explicit binder is the developer error "Should not be
// instantiating Arg for explicit Binder".
template <HasTypeSystem B>
Syntax::GenericArg<GluedExpr<B>> instantiateArgForNonExplicitBinder(TypeChecker<B>& tc, const TypingBoundCtx<B>& ctx,
                                                                    const Provenance& p, const InstanceOp<B>& op,
                                                                    const Syntax::Binder<Ix, B>& binder) {
  GluedExpr<B> e;
  if (binder.visibility.isImplicit()) {
    e = freshMetaExpr(tc, p, binder.type, ctx);
  } else if (binder.visibility.isInstance()) {
    e = createFreshInstanceConstraint(tc, ctx, op, binder.relevance, binder.type);
  } else {
    Compile::Error::compilerDeveloperError(Doc("Should not be instantiating Arg for explicit Binder"));
  }
  return Syntax::GenericArg<GluedExpr<B>>{p, Syntax::markInserted(binder.visibility), binder.relevance, std::move(e)};
}

} // namespace Torvane::Compile::Type::Monad
