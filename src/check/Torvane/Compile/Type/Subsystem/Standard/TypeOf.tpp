#pragma once
// The type of a builtin of the standard typing system, generic over the
// builtin set the type is built in. Included by the two .cpp files that
// build it for the syntax library's builtins (Type.cpp) and for the typing
// system's own (TypingType.cpp), so each compiles one set's types.
#include "Torvane/Compile/Type/Subsystem/Standard/Type.hpp"

namespace Torvane::Compile::Type::Subsystem::Standard::Type::typeOf {

using namespace detail;
using Syntax::TypeClass;
using Syntax::TypeClassOp;

// The kind of a type class (every binder explicit, relevant, unnamed; the
// operation a class carries does not change it).
template <class B>
DSLExpr<B> kindOfTypeClass(const TypeClass& tc) {
  using K = TypeClass::Kind;
  const auto t = [] { return type0<B>(); };
  switch (tc.kind()) {
  case K::HasEq:
  case K::HasOrd:
  case K::HasQuantifier:
  case K::HasQuantifierIn: return arr<B>(t(), t(), t());
  case K::HasAdd:
  case K::HasSub:
  case K::HasMul:
  case K::HasDiv: return arr<B>(t(), t(), t(), t());
  case K::HasNeg: return arr<B>(t(), t(), t());
  case K::HasMap:
  case K::HasFold: return arr<B>(typeToType<B>(), t());
  case K::HasNatLits:
  case K::HasRatLits: return arr<B>(t(), t());
  case K::HasVecLits: return arr<B>(ty<B>(BuiltinType::Nat), t(), t());
  }
  return t();
}

// {A} -> {B} -> {C} -> {{tc A B C}} -> A -> B -> C
template <class B>
DSLExpr<B> numOp2(const TypeClass& tc) {
  return implPi<B>("A", type0<B>(), [tc](DSLExpr<B> a) {
    return implPi<B>("B", type0<B>(), [tc, a](DSLExpr<B> b) {
      return implPi<B>("C", type0<B>(), [tc, a, b](DSLExpr<B> c) {
        return DSL::instArrow<B>(BI::numOp2TypeClass<B>(tc, a, b, c), arr<B>(a, b, c));
      });
    });
  });
}

// {A} -> {B} -> {{tc A B}} -> A -> B -> Bool
template <class B>
DSLExpr<B> comparison(const TypeClass& tc) {
  return implPi<B>("A", type0<B>(), [tc](DSLExpr<B> a) {
    return implPi<B>("B", type0<B>(), [tc, a](DSLExpr<B> b) {
      return DSL::instArrow<B>(BI::typeClass<B>(tc, {a, b}), arr<B>(a, b, ty<B>(BuiltinType::Bool)));
    });
  });
}

// {f : Type 0 -> Type 0} -> {{tc f}} -> {A} -> {B} -> body f A B
template <class B, class Body>
DSLExpr<B> overContainer(const TypeClass& tc, Body body) {
  return implPi<B>("f", typeToType<B>(), [tc, body](DSLExpr<B> f) {
    return DSL::instArrow<B>(BI::typeClass<B>(tc, {f}), implPi<B>("A", type0<B>(), [body, f](DSLExpr<B> a) {
                               return implPi<B>("B", type0<B>(), [body, f, a](DSLExpr<B> b) { return body(f, a, b); });
                             }));
  });
}

template <class B>
DSLExpr<B> typeOfTypeClassOp(const TypeClassOp& op) {
  using K = TypeClassOp::Kind;
  const auto tBool = [] { return ty<B>(BuiltinType::Bool); };
  switch (op.kind()) {
  case K::FromNatTC:
    return implPi<B>("A", type0<B>(), [](DSLExpr<B> a) {
      return DSL::instArrow<B>(BI::hasNatLits<B>(a), fromNatTo<B>(a));
    });
  case K::FromRatTC:
    return implPi<B>("A", type0<B>(), [](DSLExpr<B> a) {
      return DSL::instArrow<B>(BI::hasRatLits<B>(a), arr<B>(ty<B>(BuiltinType::Rat), a));
    });
  case K::FromVecTC:
    return implPiIrrel<B>("n", ty<B>(BuiltinType::Nat), [](DSLExpr<B> n) {
      return implPi<B>("f", typeToType<B>(), [n](DSLExpr<B> f) {
        return DSL::instArrow<B>(BI::hasVecLits<B>(n, f), implPi<B>("A", type0<B>(), [n, f](DSLExpr<B> a) {
                                   return arr<B>(BI::tVector<B>(a, n), ap<B>(f, a));
                                 }));
      });
    });
  case K::NegTC:
    return implPi<B>("A", type0<B>(), [](DSLExpr<B> a) {
      return implPi<B>("B", type0<B>(), [a](DSLExpr<B> b) { return DSL::instArrow<B>(BI::hasNeg<B>(a, b), arr<B>(a, b)); });
    });
  case K::AddTC: return numOp2<B>(TypeClass::HasAdd());
  case K::SubTC: return numOp2<B>(TypeClass::HasSub());
  case K::MulTC: return numOp2<B>(TypeClass::HasMul());
  case K::DivTC: return numOp2<B>(TypeClass::HasDiv());
  case K::EqualsTC: return comparison<B>(TypeClass::HasEq(op.equalityOp()));
  case K::OrderTC: return comparison<B>(TypeClass::HasOrd(op.orderOp()));
  case K::MapTC:
    return overContainer<B>(TypeClass::HasMap(), [](DSLExpr<B> f, DSLExpr<B> a, DSLExpr<B> b) {
      return arr<B>(arr<B>(a, b), ap<B>(f, a), ap<B>(f, b));
    });
  case K::FoldTC:
    return overContainer<B>(TypeClass::HasFold(), [](DSLExpr<B> f, DSLExpr<B> a, DSLExpr<B> b) {
      return arr<B>(arr<B>(a, b, b), b, ap<B>(f, a), b);
    });
  case K::QuantifierTC: {
    const Syntax::Quantifier q = op.quantifier();
    return implPi<B>("A", typeToType<B>(), [q, tBool](DSLExpr<B> a) {
      return DSL::instArrow<B>(BI::hasQuantifier<B>(q, a), arr<B>(arr<B>(a, tBool()), tBool()));
    });
  }
  }
  return type0<B>();
}

template <class B>
DSLExpr<B> typeOfStandard(const Syntax::Builtin& b) {
  switch (b.family()) {
  case Syntax::Builtin::Family::BuiltinConstructor: return typeOfBuiltinConstructor<B>(*b.asConstructor());
  case Syntax::Builtin::Family::BuiltinFunction: return typeOfBuiltinFunction<B>(*b.asFunction());
  case Syntax::Builtin::Family::BuiltinType: return typeOfBuiltinType<B>(*b.asType());
  case Syntax::Builtin::Family::TypeClass: return kindOfTypeClass<B>(*b.asTypeClass());
  case Syntax::Builtin::Family::TypeClassOp: return typeOfTypeClassOp<B>(*b.asTypeClassOp());
  case Syntax::Builtin::Family::NatInDomainConstraint: return typeOfNatInDomainConstraint<B>();
  }
  return typeOfNatInDomainConstraint<B>();
}

} // namespace Torvane::Compile::Type::Subsystem::Standard::Type::typeOf
