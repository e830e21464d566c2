/*
 * Gives the type of a loss builtin as a de Bruijn expression. The generic `typeBuiltin` hook
 * forwards to `typeLossBuiltin`, which asks the builtin what it is and picks a source: the
 * standard typing functions, or `typeOfClass` and `typeOfOperation` here. Both sources produce DSL
 * terms, which become expressions only at the end, when the provenance is known.
 */
#include "Torvane/Backend/LossFunction/TypeSystem/Type.hpp"

#include "Torvane/Compile/Type/Irrelevance.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard/Type.hpp"

namespace Torvane::Backend::LossFunction::TypeSystem::Type {

namespace {

namespace DSL = Expr::DSL;
namespace StdType = ::Torvane::Compile::Type::Subsystem::Standard::Type;
using Core::LossBuiltin;
using Core::LossDSL;
using Core::LossTypeClass;
using Core::LossTypeClassOp;
using B = LossBuiltin;

LossDSL type0() { return DSL::type0<B>(); }
LossDSL arr(LossDSL a, LossDSL b) { return DSL::arrow<B>(std::move(a), std::move(b)); }

// Type -> ... -> Type with n parameters.
LossDSL typeFunction(int n) {
  LossDSL t = type0();
  // Wraps from the inside out: n = 2 gives `Type -> (Type -> Type)`, and n = 0 leaves plain
  // `Type`.
  for (int k = 0; k < n; ++k) t = arr(type0(), t);
  return t;
}

LossDSL typeOfClass(const LossTypeClass& c) {
  using K = LossTypeClass::Kind;
  switch (c.kind()) {
  case K::IsBoolType:
  case K::HasBoolLiteral:
  case K::ValidPropertyBaseType: return typeFunction(1);
  case K::HasNot:
  case K::HasQuant: return typeFunction(2);
  // The connectives and comparisons, with two operand types and a result type. The count must
  // equal the number of types the `Core` builders apply the class to, so a new class of another
  // arity needs its own case.
  default: return typeFunction(3);
  }
}

// triple, then {{C t1 t2 t3}} -> t1 -> t2 -> t3
template <class Class>
LossDSL binaryOperation(Class cls) {
  // The three types are independent, which is what admits mixed connectives: at `b`, `Bool`, `b`
  // the operation has type `b -> Bool -> b`.
  return DSL::forAllTypeTriples<B>([cls](LossDSL t1, LossDSL t2, LossDSL t3) {
    return DSL::instArrow<B>(cls(t1, t2, t3), arr(t1, arr(t2, t3)));
  });
}

LossDSL typeOfOperation(const LossTypeClassOp& o) {
  using K = LossTypeClassOp::Kind;
  switch (o.kind()) {
  case K::LBoolTC: {
    const bool b = o.boolValue();
    // A literal has no operands, so once the instance is supplied, what remains is the value of
    // type `t` itself.
    return DSL::forAll<B>("t", type0(), [b](LossDSL t) { return DSL::instArrow<B>(Core::hasBoolLiteral(b, t), t); });
  }
  case K::NotTC:
    return DSL::forAllTypePairs<B>([](LossDSL t1, LossDSL t2) { return DSL::instArrow<B>(Core::hasNot(t1, t2), arr(t1, t2)); });
  case K::AndTC: return binaryOperation([](LossDSL a, LossDSL b, LossDSL c) { return Core::hasAnd(a, b, c); });
  case K::OrTC: return binaryOperation([](LossDSL a, LossDSL b, LossDSL c) { return Core::hasOr(a, b, c); });
  case K::ImpliesTC: return binaryOperation([](LossDSL a, LossDSL b, LossDSL c) { return Core::hasImplies(a, b, c); });
  case K::RatOrderTC: {
    const auto op = o.orderOp();
    return binaryOperation([op](LossDSL a, LossDSL b, LossDSL c) { return Core::hasRatOrder(op, a, b, c); });
  }
  case K::RatEqTC: {
    const auto op = o.equalityOp();
    return binaryOperation([op](LossDSL a, LossDSL b, LossDSL c) { return Core::hasRatEq(op, a, b, c); });
  }
  case K::QuantTC: {
    const auto q = o.quantifier();
    // `t1` is what the quantifier ranges over and `t2` the truth type of both body and result:
    // over rationals with truth type `b`, the operand is `Rat -> b` and the result `b`. The class
    // argument has the shape `t1 -> t2` to match the instances, which are stated for a function
    // type.
    return DSL::forAllTypePairs<B>([q](LossDSL t1, LossDSL t2) {
      return DSL::instArrowIrrel<B>(Core::hasQuant(q, arr(t1, t2), t2), arr(arr(t1, t2), t2));
    });
  }
  }
  return type0();
}

Syntax::Expr<Expr::DeBruijn::Ix, B> withoutIrrelevantCode(const Syntax::Provenance& p, const LossDSL& t) {
  // Conversion comes first because the removal works on de Bruijn expressions, not on DSL terms.
  return ::Torvane::Compile::Type::Irrelevance::removeIrrelevantCode<B>(DSL::fromDSL(p, t));
}

} // namespace

Syntax::Expr<Expr::DeBruijn::Ix, LossBuiltin> typeLossBuiltin(const Syntax::Provenance& p, const LossBuiltin& b) {
  if (const auto* c = b.asConstructor()) return withoutIrrelevantCode(p, StdType::typeOfBuiltinConstructor<B>(*c));
  if (const auto* f = b.asFunction()) return withoutIrrelevantCode(p, StdType::typeOfBuiltinFunction<B>(*f));
  if (const auto* t = b.asType()) return withoutIrrelevantCode(p, StdType::typeOfBuiltinType<B>(*t));
  // Classes and operations skip the removal, so the instance argument that `instArrowIrrel` adds
  // for a quantifier stays in its type.
  if (const auto* c = b.asLossTC()) return DSL::fromDSL(p, typeOfClass(*c));
  if (const auto* o = b.asLossTCOp()) return DSL::fromDSL(p, typeOfOperation(*o));
  // Whatever failed all the tests above is taken to be the index domain constraint, so a new sort
  // of loss builtin needs its own test before this line or it silently gets this type.
  return withoutIrrelevantCode(p, StdType::typeOfNatInDomainConstraint<B>());
}

} // namespace Torvane::Backend::LossFunction::TypeSystem::Type

namespace Torvane::Expr::BuiltinInterface {

Expr<Ix, Backend::LossFunction::TypeSystem::Core::LossBuiltin>
BuiltinInterface<Backend::LossFunction::TypeSystem::Core::LossBuiltin>::typeBuiltin(const Provenance& p, const LB& b) {
  return Backend::LossFunction::TypeSystem::Type::typeLossBuiltin(p, b);
}

} // namespace Torvane::Expr::BuiltinInterface
