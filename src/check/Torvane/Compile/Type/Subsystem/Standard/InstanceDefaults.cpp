/*
 * Suggests values for the unsolved arguments of an instance constraint and ranks two such
 * suggestions. getCandidates looks at the class heading the goal, chooses which arguments may be
 * defaulted and to what, and emits a candidate for each of those that is a meta. compareCandidate
 * later starts from the class stored in each candidate and ranks it through familyOf, without
 * looking at the suggested value. The switches in getCandidates and familyOf therefore have to be
 * kept in step: a suggestion whose class has no family cannot be compared with another.
 */
#include "Torvane/Compile/Type/Subsystem/Standard/InstanceDefaults.hpp"

#include "Torvane/Expr/BuiltinInterface/Patterns.hpp"

namespace Torvane::Compile::Type::Subsystem::Standard::InstanceDefaults {

namespace {

namespace P = Expr::BuiltinInterface;
using B = StandardTypingBuiltin;
using Expr::Normalised::Spine;
using Expr::Normalised::Value;
using Expr::Normalised::VArg;
using Syntax::TypeClass;
using K = DefaultFamily::Kind;

DefaultFamily numeric(NumericType t, bool flag) { return DefaultFamily{K::NumericFamily, t, flag}; }
// NatT only fills a field that containers do not use. Keeping it constant lets the defaulted
// comparisons of DefaultFamily depend on the flag alone.
DefaultFamily container(bool flag) { return DefaultFamily{K::ContainerFamily, NumericType::NatT, flag}; }

Value<B> builtinType(Syntax::BuiltinType t) { return Value<B>::VBuiltin(Expr::BuiltinInterface::mkBuiltinType<B>(t)); }

// One candidate per argument that is a meta, in argument order. The
// offering constraint's context and origin are copied only into a
// candidate (each default step reads every constraint).
std::vector<Candidate<B>> getCandidatesFromArgs(const Compile::Type::Core::ConstraintContext<B>& ctx,
                                                const Compile::Type::Core::InstanceConstraintOrigin<B>& origin, const B& tc,
                                                const Value<B>& solution, const std::vector<VArg<B>>& args) {
  std::vector<Candidate<B>> out;
  for (const VArg<B>& a : args)
    if (a.expr.asMeta()) out.push_back(Candidate<B>{tc, a.expr, {ctx, origin}, solution});
  return out;
}

// x + 1 on naturals: the literal when x is one (wrapping like the
// language's 64-bit naturals), otherwise the natural addition left
// unevaluated.
Value<B> addOne(const VArg<B>& x) {
  // The sum is done on unsigned values because signed overflow would be undefined. The literal 4
  // gives 5, and the largest signed 64-bit value wraps to the smallest.
  if (auto n = P::VNatLiteral::match<B>(x.expr)) {
    const auto sum = static_cast<std::int64_t>(static_cast<std::uint64_t>(*n) + 1u);
    return P::VNatLiteral::build<B>(sum);
  }
  const VArg<B> one{Syntax::Provenance{}, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant,
                    P::VNatLiteral::build<B>(1)};
  return Value<B>::VBuiltin(Expr::BuiltinInterface::mkBuiltinFunction<B>(Syntax::BuiltinFunction::Add(Syntax::AddDomain::AddNat)),
                            Spine<B>{x, one});
}

} // namespace

DefaultFamily familyOf(const B& b) {
  if (b.builtin.isNatInDomainConstraint()) return numeric(NumericType::NatT, false);
  const TypeClass* tc = b.builtin.asTypeClass();
  if (!tc) return DefaultFamily{};
  switch (tc->kind()) {
  case TypeClass::Kind::HasEq:
  case TypeClass::Kind::HasOrd: return numeric(NumericType::NatT, false);
  case TypeClass::Kind::HasQuantifier: return DefaultFamily{K::BooleanFamily, NumericType::NatT, false};
  case TypeClass::Kind::HasAdd:
  // The flag ranks arithmetic above a bare literal of the same type: HasMul and HasNatLits both
  // stand for NatT, but HasMul compares as greater.
  case TypeClass::Kind::HasMul: return numeric(NumericType::NatT, true);
  case TypeClass::Kind::HasSub:
  case TypeClass::Kind::HasNeg: return numeric(NumericType::IntT, true);
  case TypeClass::Kind::HasDiv: return numeric(NumericType::RatT, true);
  case TypeClass::Kind::HasMap:
  case TypeClass::Kind::HasFold:
  case TypeClass::Kind::HasQuantifierIn: return container(false);
  case TypeClass::Kind::HasNatLits: return numeric(NumericType::NatT, false);
  case TypeClass::Kind::HasRatLits: return numeric(NumericType::RatT, false);
  case TypeClass::Kind::HasVecLits: return container(true);
  }
  return DefaultFamily{};
}

// Only the kind is compared, so Nat and Rat suggestions share a family. Two classes of kind Other
// never do, not even a class with itself.
bool sameFamily(const DefaultFamily& a, const DefaultFamily& b) {
  return a.kind == b.kind && a.kind != K::Other;
}

std::vector<Candidate<B>> getCandidates(const Compile::Type::Core::ConstraintContext<B>& ctx, const Compile::Type::Core::InstanceConstraint<B>& k) {
  // The goal read where it is (a goal of another shape is the developer
  // error parseInstanceGoal raises).
  const auto* goal = k.instanceGoal.asBuiltin();
  if (!goal) {
    (void)Constraint::Core::parseInstanceGoal<B>(k.instanceGoal);
    return {};
  }
  const B& head = goal->builtin;
  const Spine<B>& spine = goal->spine;
  // The arity check comes first, so every position below `arity` is a valid index into the spine.
  // A goal with another number of arguments yields no suggestion.
  const auto pick = [&](std::size_t arity, std::vector<std::size_t> positions, const Value<B>& solution) {
    if (spine.size() != arity) return std::vector<Candidate<B>>{};
    std::vector<VArg<B>> chosen;
    for (std::size_t i : positions) chosen.push_back(spine[i]);
    return getCandidatesFromArgs(ctx, k.instanceOrigin, head, solution, chosen);
  };
  if (head.builtin.isNatInDomainConstraint()) {
    if (spine.size() != 2) return {};
    // Only an index type has a size to suggest. For the literal 3 in `Index ?n`, the size is a
    // meta and the candidate sets ?n to 4. If the size is already known, getCandidatesFromArgs
    // returns nothing.
    auto size = P::VIndexType::match<B>(spine[1].expr);
    if (!size) return {};
    const VArg<B> sizeArg{spine[1].provenance, Syntax::Visibility::Implicit(), Syntax::Relevance::Irrelevant, *size};
    return getCandidatesFromArgs(ctx, k.instanceOrigin, head, addOne(spine[0]), {sizeArg});
  }
  const TypeClass* tc = head.builtin.asTypeClass();
  if (!tc) return {};
  switch (tc->kind()) {
  // Position 2 is left out, so the last type argument gets no suggestion from here. With `HasMul
  // ?a Rat ?c` the only candidate sets ?a to Nat.
  case TypeClass::Kind::HasMul: return pick(3, {0, 1}, builtinType(Syntax::BuiltinType::Nat));
  case TypeClass::Kind::HasDiv: return pick(3, {0, 1}, builtinType(Syntax::BuiltinType::Rat));
  case TypeClass::Kind::HasNeg: return pick(2, {0}, builtinType(Syntax::BuiltinType::Int));
  // A subtraction needs what a negation needs: without this, `2 - 3 <= 1`
  // defaults its literals to Nat, which has no subtraction.
  case TypeClass::Kind::HasSub: return pick(3, {0, 1}, builtinType(Syntax::BuiltinType::Int));
  case TypeClass::Kind::HasMap:
  case TypeClass::Kind::HasFold: return pick(1, {0}, builtinType(Syntax::BuiltinType::List));
  case TypeClass::Kind::HasNatLits: return pick(1, {0}, builtinType(Syntax::BuiltinType::Nat));
  case TypeClass::Kind::HasRatLits: return pick(1, {0}, builtinType(Syntax::BuiltinType::Rat));
  // Position 1 is the container. Position 0 is the length of the literal, which List cannot stand
  // for.
  case TypeClass::Kind::HasVecLits: return pick(2, {1}, builtinType(Syntax::BuiltinType::List));
  default: return {};
  }
}

std::optional<std::partial_ordering> compareCandidate(const Candidate<B>& a, const Candidate<B>& b) {
  const DefaultFamily fa = familyOf(a.candidateTypeClass);
  const DefaultFamily fb = familyOf(b.candidateTypeClass);
  // An empty result means that the two have no order, which differs from `equivalent`, where they
  // rank the same.
  if (!sameFamily(fa, fb)) return std::nullopt;
  switch (fa.kind) {
  case K::NumericFamily:
    // The type decides before the flag does. A literal's NatT is less than a subtraction's IntT,
    // and the flag only matters between suggestions of equal type.
    if (fa.numeric != fb.numeric) return fa.numeric <=> fb.numeric;
    return fa.flag <=> fb.flag;
  case K::ContainerFamily: return fa.flag <=> fb.flag;
  default: return std::partial_ordering::equivalent;
  }
}

} // namespace Torvane::Compile::Type::Subsystem::Standard::InstanceDefaults
