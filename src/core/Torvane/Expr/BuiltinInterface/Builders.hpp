#pragma once
// Builders of the standard builtin types, literals, list constructors,
// conditionals and type-class constraints, for any builtin set that
// implements the builtin interface. Part of the module
// Torvane.Expr.BuiltinInterface.
//
// Most are recipes of the expression-building toolkit (DSL.hpp): run at a
// provenance p and a level, they stamp p on every node, argument and binder
// they make. Argument kinds: ER explicit relevant, EI explicit irrelevant,
// IR implicit (inserted) relevant. Written in several steps (implicit
// arguments first, then explicit ones), an application still comes out as
// one flat node. Three builders make finished objects directly: `mkList`,
// `mkVList` and `mkVLVec`; each builds its nest from the innermost node
// outwards, so long lists never deepen the stack.
#include <cstdint>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Expr/DSL.hpp"
#include "Torvane/Expr/Normalised.hpp"

namespace Torvane::Expr::BuiltinInterface {

using DSL::DSLExpr;
using Normalised::Spine;
using Normalised::Value;
using Normalised::VArg;
using Syntax::EqualityOp;
using Syntax::OrderOp;
using Syntax::Quantifier;
using Syntax::Relevance;
using Syntax::Visibility;

// ---------------------------------------------------------------------------
// Direct builders

// The list expression of xs with element type t: `Nil` applied to t (IR) for
// no elements, otherwise `Cons` applied to t (IR), x1 (ER) and the list of
// the rest (ER). Every node and argument carries p.
template <class Var, HasStandardData B>
Expr<Var, B> mkList(const Provenance& p, const Expr<Var, B>& t, const std::vector<Expr<Var, B>>& xs) {
  using A = Syntax::Arg<Var, B>;
  const A typeArg{p, Visibility::Implicit(true), Relevance::Relevant, t};
  const Expr<Var, B> consHead = Expr<Var, B>::Builtin(p, mkBuiltinConstructor<B>(BuiltinConstructor::Cons()));
  Expr<Var, B> list = Expr<Var, B>::App(p, Expr<Var, B>::Builtin(p, mkBuiltinConstructor<B>(BuiltinConstructor::Nil())),
                                        {typeArg});
  for (auto it = xs.rbegin(); it != xs.rend(); ++it)
    list = Expr<Var, B>::App(p, consHead,
                             {typeArg, A{p, Visibility::Explicit(), Relevance::Relevant, *it},
                              A{p, Visibility::Explicit(), Relevance::Relevant, std::move(list)}});
  return list;
}

// The list value of ys: `VBuiltin Nil []`, or `Cons` with the spine [y1 (ER),
// the rest (ER)]; no element-type argument; arguments carry the empty
// provenance.
template <HasStandardData B>
Value<B> mkVList(const std::vector<Value<B>>& ys) {
  const B cons = mkBuiltinConstructor<B>(BuiltinConstructor::Cons());
  Value<B> list = Value<B>::VBuiltin(mkBuiltinConstructor<B>(BuiltinConstructor::Nil()));
  for (auto it = ys.rbegin(); it != ys.rend(); ++it)
    list = Value<B>::VBuiltin(cons, {VArg<B>{Provenance{}, Visibility::Explicit(), Relevance::Relevant, *it},
                                     VArg<B>{Provenance{}, Visibility::Explicit(), Relevance::Relevant, std::move(list)}});
  return list;
}

// The vector literal of ys: `LVec k` (k the number of values) with the spine
// [the unit literal (IR, in the place of the element type), y1 (ER), ...].
template <HasStandardData B>
Value<B> mkVLVec(const std::vector<Value<B>>& ys) {
  Spine<B> spine;
  spine.reserve(ys.size() + 1);
  spine.push_back(VArg<B>{Provenance{}, Visibility::Implicit(true), Relevance::Relevant,
                          Value<B>::VBuiltin(mkBuiltinConstructor<B>(BuiltinConstructor::LUnit()))});
  for (const Value<B>& y : ys) spine.push_back(VArg<B>{Provenance{}, Visibility::Explicit(), Relevance::Relevant, y});
  return Value<B>::VBuiltin(mkBuiltinConstructor<B>(BuiltinConstructor::LVec(static_cast<std::int64_t>(ys.size()))),
                            std::move(spine));
}

// ---------------------------------------------------------------------------
// Leaf recipes

template <HasStandardTypes B>
DSLExpr<B> builtinType(BuiltinType t) {
  return DSL::builtin<B>(mkBuiltinType<B>(t));
}
template <HasStandardData B>
DSLExpr<B> builtinConstructor(const BuiltinConstructor& c) {
  return DSL::builtin<B>(mkBuiltinConstructor<B>(c));
}
template <HasStandardData B>
DSLExpr<B> builtinFunction(const BuiltinFunction& f) {
  return DSL::builtin<B>(mkBuiltinFunction<B>(f));
}
template <HasStandardTypeClasses B>
DSLExpr<B> builtinTypeClass(const TypeClass& tc) {
  return DSL::builtin<B>(mkBuiltinTypeClass<B>(tc));
}

template <HasStandardTypes B>
DSLExpr<B> tUnit() {
  return builtinType<B>(BuiltinType::Unit);
}
template <HasStandardTypes B>
DSLExpr<B> tBool() {
  return builtinType<B>(BuiltinType::Bool);
}
template <HasStandardTypes B>
DSLExpr<B> tNat() {
  return builtinType<B>(BuiltinType::Nat);
}
template <HasStandardTypes B>
DSLExpr<B> tInt() {
  return builtinType<B>(BuiltinType::Int);
}
template <HasStandardTypes B>
DSLExpr<B> tRat() {
  return builtinType<B>(BuiltinType::Rat);
}
// `List`, not applied.
template <HasStandardTypes B>
DSLExpr<B> tListRaw() {
  return builtinType<B>(BuiltinType::List);
}
template <HasStandardData B>
DSLExpr<B> unitLit() {
  return builtinConstructor<B>(BuiltinConstructor::LUnit());
}
template <HasStandardData B>
DSLExpr<B> boolLit(bool b) {
  return builtinConstructor<B>(BuiltinConstructor::LBool(b));
}
template <HasStandardData B>
DSLExpr<B> natLit(std::int64_t n) {
  return builtinConstructor<B>(BuiltinConstructor::LNat(n));
}
template <HasStandardData B>
DSLExpr<B> ratLit(const mpq_class& r) {
  return builtinConstructor<B>(BuiltinConstructor::LRat(r));
}

// ---------------------------------------------------------------------------
// Application recipes

// List a: ER a.
template <HasStandardTypes B>
DSLExpr<B> tList(DSLExpr<B> a) {
  return DSL::explApp<B>(tListRaw<B>(), {std::move(a)});
}
// Index n: EI n.
template <HasStandardTypes B>
DSLExpr<B> tIndex(DSLExpr<B> n) {
  return DSL::explAppIrrel<B>(builtinType<B>(BuiltinType::Index), {std::move(n)});
}
// Vector a n: ER a, EI n.
template <HasStandardTypes B>
DSLExpr<B> tVector(DSLExpr<B> a, DSLExpr<B> n) {
  return DSL::app<B>(builtinType<B>(BuiltinType::Vector),
                     {DSL::DSLArg<B>{Visibility::Explicit(), Relevance::Relevant, std::move(a)},
                      DSL::DSLArg<B>{Visibility::Explicit(), Relevance::Irrelevant, std::move(n)}});
}
// The natural-number domain constraint: ER n, ER t.
template <HasStandardTypes B>
DSLExpr<B> natInDomainConstraint(DSLExpr<B> n, DSLExpr<B> t) {
  return DSL::explApp<B>(DSL::builtin<B>(mkNatInDomainConstraint<B>()), {std::move(n), std::move(t)});
}
// Nil: IR t.
template <HasStandardData B>
DSLExpr<B> nil(DSLExpr<B> t) {
  return DSL::implApp<B>(builtinConstructor<B>(BuiltinConstructor::Nil()), {std::move(t)});
}
// Cons: IR t, ER x, ER xs (one application).
template <HasStandardData B>
DSLExpr<B> cons(DSLExpr<B> t, DSLExpr<B> x, DSLExpr<B> xs) {
  return DSL::explApp<B>(DSL::implApp<B>(builtinConstructor<B>(BuiltinConstructor::Cons()), {std::move(t)}),
                         {std::move(x), std::move(xs)});
}
// Add on naturals: ER x, ER y.
template <HasStandardData B>
DSLExpr<B> addNat(DSLExpr<B> x, DSLExpr<B> y) {
  return DSL::explApp<B>(builtinFunction<B>(BuiltinFunction::Add(Syntax::AddDomain::AddNat)), {std::move(x), std::move(y)});
}
// If: IR t, ER c, ER x, ER y (one application).
template <HasStandardData B>
DSLExpr<B> ite(DSLExpr<B> t, DSLExpr<B> c, DSLExpr<B> x, DSLExpr<B> y) {
  return DSL::explApp<B>(DSL::implApp<B>(builtinFunction<B>(BuiltinFunction::If()), {std::move(t)}),
                         {std::move(c), std::move(x), std::move(y)});
}
// A type class applied to a non-empty list of arguments, each ER.
template <HasStandardTypeClasses B>
DSLExpr<B> typeClass(const TypeClass& tc, std::vector<DSLExpr<B>> args) {
  return DSL::explApp<B>(builtinTypeClass<B>(tc), std::move(args));
}

// ---------------------------------------------------------------------------
// Type-class constraints

template <HasStandardTypeClasses B>
DSLExpr<B> hasEq(EqualityOp op, DSLExpr<B> a, DSLExpr<B> b) {
  return typeClass<B>(TypeClass::HasEq(op), {std::move(a), std::move(b)});
}
template <HasStandardTypeClasses B>
DSLExpr<B> hasQuantifier(Quantifier q, DSLExpr<B> a) {
  return typeClass<B>(TypeClass::HasQuantifier(q), {std::move(a)});
}
template <HasStandardTypeClasses B>
DSLExpr<B> numOp2TypeClass(const TypeClass& tc, DSLExpr<B> a, DSLExpr<B> b, DSLExpr<B> c) {
  return typeClass<B>(tc, {std::move(a), std::move(b), std::move(c)});
}
template <HasStandardTypeClasses B>
DSLExpr<B> hasAdd(DSLExpr<B> a, DSLExpr<B> b, DSLExpr<B> c) {
  return numOp2TypeClass<B>(TypeClass::HasAdd(), std::move(a), std::move(b), std::move(c));
}
template <HasStandardTypeClasses B>
DSLExpr<B> hasNeg(DSLExpr<B> a, DSLExpr<B> b) {
  return typeClass<B>(TypeClass::HasNeg(), {std::move(a), std::move(b)});
}
template <HasStandardTypeClasses B>
DSLExpr<B> hasMap(DSLExpr<B> a) {
  return typeClass<B>(TypeClass::HasMap(), {std::move(a)});
}
template <HasStandardTypeClasses B>
DSLExpr<B> hasFold(DSLExpr<B> a) {
  return typeClass<B>(TypeClass::HasFold(), {std::move(a)});
}
template <HasStandardTypeClasses B>
DSLExpr<B> hasQuantifierIn(Quantifier q, DSLExpr<B> a, DSLExpr<B> b, DSLExpr<B> c) {
  return typeClass<B>(TypeClass::HasQuantifierIn(q), {std::move(a), std::move(b), std::move(c)});
}
template <HasStandardTypeClasses B>
DSLExpr<B> hasNatLits(DSLExpr<B> a) {
  return typeClass<B>(TypeClass::HasNatLits(), {std::move(a)});
}
template <HasStandardTypeClasses B>
DSLExpr<B> hasRatLits(DSLExpr<B> a) {
  return typeClass<B>(TypeClass::HasRatLits(), {std::move(a)});
}
// The size n comes before the element type a.
template <HasStandardTypeClasses B>
DSLExpr<B> hasVecLits(DSLExpr<B> n, DSLExpr<B> a) {
  return typeClass<B>(TypeClass::HasVecLits(), {std::move(n), std::move(a)});
}

// ---------------------------------------------------------------------------
// Binder recipes (the body is a function from the bound variable)

// forall {n : Nat} . body n  (binder "n", implicit not inserted, relevant)
template <HasStandardTypes B, class Body>
DSLExpr<B> forAllNat(Body body) {
  return DSL::forAll<B>("n", tNat<B>(), std::move(body));
}
// forall {.name : Nat} . body
template <HasStandardTypes B, class Body>
DSLExpr<B> forAllIrrelevantNat(Syntax::Name name, Body body) {
  return DSL::pi<B>(std::move(name), Visibility::Implicit(), Relevance::Irrelevant, tNat<B>(), std::move(body));
}
// \{.name : Nat} -> body
template <HasStandardTypes B, class Body>
DSLExpr<B> irrelImplNatLam(Syntax::Name name, Body body) {
  return DSL::lam<B>(std::move(name), Visibility::Implicit(), Relevance::Irrelevant, tNat<B>(), std::move(body));
}
// \(A : Type 0) -> Vector A n: the type function of vectors of size n (n runs
// inside the lambda, so its bound variables keep their binders).
template <HasStandardTypes B>
DSLExpr<B> tVectorFunctor(DSLExpr<B> n) {
  return DSL::lam<B>("A", Visibility::Explicit(), Relevance::Relevant, DSL::type0<B>(),
                     [n = std::move(n)](DSLExpr<B> a) { return tVector<B>(std::move(a), n); });
}

} // namespace Torvane::Expr::BuiltinInterface
