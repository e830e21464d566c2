#pragma once
// The index solver: decides the domain constraint of a natural-number
// literal (`NatInDomainConstraint` of the literal and its domain).
//
// The domain is a type (`Nat`, `Int`, `Rat`, or `Index` of a size) or, for
// the index-literal constructor, the size itself, a natural number. A
// domain of another type waits for good (the literal's `HasNatLits`
// constraint reports it), and a domain whose members are unknown (a type
// variable) is an unsolved constraint. The
// size is examined before the value: a size that is a meta blocks, a size
// that is known but not a literal fails with `FailedIndexConstraintUnknown`,
// and only then does a value that is still a meta block. A literal below
// the size holds; one at or above it fails with
// `FailedIndexConstraintTooBig`. When the constraint holds its instance
// argument becomes the unit value.
#include <optional>
#include <utility>
#include <vector>

#include "Torvane/Compile/Type/Constraint/Core.hpp"
#include "Torvane/Expr/BuiltinInterface/Patterns.hpp"

namespace Torvane::Compile::Type::Constraint::IndexSolver {

using namespace Core;
namespace Patterns = Expr::BuiltinInterface;

// The metas of the values that are metas (whatever their spines); none
// when no value is one.
template <class B>
std::optional<MetaSet> blockOnMetas(const std::vector<Value<B>>& values) {
  MetaSet out;
  for (const Value<B>& v : values)
    if (auto m = Expr::Normalised::getNMeta(v)) out.insertInPlace(*m);
  if (out.empty()) return std::nullopt;
  return out;
}

// Whether a domain is a type that is sure to hold no natural number: a
// builtin type other than the numbers and the indices, a function type or
// a universe.
template <class B>
bool hasNoNaturalLiterals(const Value<B>& t) {
  if (t.asPi() || t.asUniverse()) return true;
  const auto* b = t.asBuiltin();
  return b && Expr::BuiltinInterface::getBuiltinType<B>(b->builtin).has_value();
}

// Nothing when the constraint holds, or the metas it waits for. `args` are
// the goal's explicit arguments: the value, then the domain.
template <class B>
std::optional<MetaSet> solveInDomain(const InstanceWithContext<B>& k, const std::vector<Value<B>>& args) {
  if (args.size() != 2) malformedConstraintError<B>(k);
  const Value<B>& x = args[0];
  const Value<B>& t = args[1];
  if (auto blocked = blockOnMetas<B>({t})) return blocked;
  if (Patterns::VNatType::match<B>(t) || Patterns::VIntType::match<B>(t) || Patterns::VRatType::match<B>(t))
    return std::nullopt;
  // The bound: the size of an index type, or the size itself.
  std::optional<Value<B>> size = Patterns::VIndexType::match<B>(t);
  const bool sizeGiven = !size && Patterns::VNatLiteral::match<B>(t).has_value();
  if (sizeGiven) size = t;
  if (!size) {
    // A vector, a list, a Bool, a function type ... has no natural
    // literals: the literal's own `HasNatLits` constraint over the same
    // type finds no candidate and reports the user's error. Which of the
    // two is tried first follows the order of a generalised declaration's
    // instance arguments, so this one waits on no meta: it stays blocked.
    if (hasNoNaturalLiterals<B>(t)) return MetaSet{};
    // A type variable, or another type whose members are not known here:
    // nothing can decide the constraint.
    raiseTypingError<B>(UnsolvedConstraints<B>{{ContextualisedConstraint<B>{Type::Core::Constraint<B>(k.objectIn), k.contextOf}}});
  }
  if (auto blocked = blockOnMetas<B>({*size})) return blocked;
  std::optional<std::int64_t> m = Patterns::VNatLiteral::match<B>(*size);
  if (!m) raiseTypingError<B>(FailedIndexConstraintUnknown<B>{k.contextOf, x, *size});
  if (auto blocked = blockOnMetas<B>({x})) return blocked;
  std::optional<std::int64_t> n = Patterns::VNatLiteral::match<B>(x);
  if (!n) malformedConstraintError<B>(k);
  if (*n < *m) return std::nullopt;
  raiseTypingError<B>(FailedIndexConstraintTooBig<B>{k.contextOf, *n, *m});
}

// Attempts one domain constraint (already taken out of the store): solves
// its instance argument with the unit value, puts it back blocked, or
// raises.
template <class TC, class B>
void solveIndexConstraint(TC& tc, const InstanceWithContext<B>& k0) {
  InstanceWithContext<B> k{substMetas(tc, k0.objectIn), k0.contextOf};
  logForced<TC, B>(tc, k);
  auto goal = k.objectIn.instanceGoal.asBuiltin();
  if (!goal) Error::compilerDeveloperError(Doc("Malformed instance goal") + " " + prettyInstance<B>(k));
  std::vector<Value<B>> args;
  for (const VArg<B>& a : goal->spine)
    if (a.visibility.isExplicit()) args.push_back(a.expr);
  if (std::optional<MetaSet> blocked = solveInDomain<B>(k, args)) {
    k.contextOf.blockedBy = std::move(*blocked);
    if constexpr (std::is_same_v<TC, Monad::Class::TypeChecker<B>>)
      Monad::Class::addInstanceConstraint<B>(tc, std::move(k));
    else
      addConstraints(tc, {ConstraintWithContext<B>{Type::Core::Constraint<B>(std::move(k.objectIn)), std::move(k.contextOf)}});
    return;
  }
  const auto& p = k.contextOf.creationProvenance;
  auto unit = Syntax::Expr<Ix, B>::Builtin(p, Expr::BuiltinInterface::mkBuiltinConstructor<B>(Syntax::BuiltinConstructor::LUnit()));
  solveMeta(tc, k.objectIn.instanceSolutionMeta, unit, k.contextOf.boundContext);
}

} // namespace Torvane::Compile::Type::Constraint::IndexSolver
