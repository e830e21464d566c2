#pragma once
// Evaluation of builtin functions applied to values.
//
// `evalBuiltin` is handed every application of a builtin that evaluation
// meets. An evaluator looks only at the EXPLICIT argument values of the
// application and reduces it only when they have exactly the literal shapes
// (and the number) it expects; otherwise the application stays stuck as
// `VBuiltin b spine` with its whole spine, implicit and instance arguments
// included. A reduced application loses its non-explicit arguments.
//
// Literal shapes: a scalar literal is `VBuiltin c []` with an EMPTY spine
// (a literal constructor applied to anything, even an implicit argument, is
// not a literal); a vector literal is `VBuiltin (LVec _) spine` whose
// elements are the explicit arguments of the spine; a list is `Nil` with
// any spine or `Cons` with exactly two explicit arguments (head, tail).
//
// Numbers: index, natural and integer literals are signed 64-bit integers;
// integer arithmetic wraps around (computed in unsigned arithmetic, never
// undefined behaviour), natural sums and products beyond the largest literal
// are left unreduced (a natural never wraps to a negative size); rationals are exact (`mpq_class`, lowest terms,
// positive denominator). Rational operations without a value are left
// unreduced instead of reaching GMP: division by zero, zero to a negative
// power, powers whose result would exceed `maxPowResultBits` bits, and
// `indices n` beyond `maxUnrolledVectorLength` elements.
//
// The evaluators are generic over the builtin set (any set with
// `HasStandardData`); the definitions are in Builtin.tpp and
// BuiltinContainers.tpp, instantiated per builtin set with
// the normalisation layer (`BuiltinEvalFamily<B>`).
//
// Only the folds, maps and zipWith apply functions; they call back into
// evaluation through the `EvalApp` callback (normally NBE's `evalApp`) and
// raise whatever it raises. `evalAt` raises a developer error for a position
// outside its vector. Nothing here logs or keeps state.
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Compile::Normalise::Builtin {

using Expr::Normalised::Spine;
using Expr::Normalised::Value;
using Expr::Normalised::VArg;
using Syntax::BuiltinFunction;
using Syntax::EqualityDomain;
using Syntax::EqualityOp;
using Syntax::FoldDomain;
using Syntax::FromNatDomain;
using Syntax::FromRatDomain;
using Syntax::OrderDomain;
using Syntax::OrderOp;

// The application callback: the value of a function value applied to a
// spine of arguments. The spine is handed over: the callee may take it (an
// evaluator that builds one for a call, a fold step, moves it to the
// callee instead of having it copied) or only read it. A caller that
// applies a function element by element clears and refills one spine, so
// that a callee that only reads it costs no allocation per element.
template <class B>
using EvalApp = std::function<Value<B>(const Value<B>&, Spine<B>&&)>;

// The explicit argument values of an application, in spine order, viewed in
// place: making one neither allocates nor copies a value. It refers to the
// values it was made from, so it lives no longer than they do (one made from
// a braced list, `{x, y}`, lives for the call it is passed to).
//
// It keeps the first `capacity` values and the true count: no evaluator
// takes more arguments than that, and each compares the count with its own
// before it reads one, so a longer application is merely stuck.
template <class B>
class Args {
public:
  static constexpr std::size_t capacity = 3;

  Args() = default;
  // The explicit arguments of a spine.
  explicit Args(const Spine<B>& spine) {
    for (const VArg<B>& a : spine)
      if (a.visibility.isExplicit()) add(a.expr);
  }
  // The values given, in order.
  Args(std::initializer_list<Value<B>> values) {
    for (const Value<B>& v : values) add(v);
  }

  void add(const Value<B>& v) noexcept {
    if (size_ < capacity) values_[size_] = &v;
    ++size_;
  }
  std::size_t size() const noexcept { return size_; }
  const Value<B>& operator[](std::size_t k) const noexcept {
    assert(k < size_ && k < capacity);
    return *values_[k];
  }

private:
  std::array<const Value<B>*, capacity> values_{};
  std::size_t size_ = 0;
};

// An evaluator's answer: the value, or none when the application is stuck.
template <class B>
using Result = std::optional<Value<B>>;

// A power q^e with |e| > 1 is reduced only when |e| times the bit length of
// q's numerator and denominator together stays within this many bits (2^24
// bits, 2 MiB per component). Bases 0, 1 and -1 are always reduced (but 0
// to a negative power never is).
inline constexpr std::uint64_t maxPowResultBits = std::uint64_t(1) << 24;

// q^e exactly, as `evalPowRat` reduces it: none for 0 to a negative power
// (no value) and beyond the `maxPowResultBits` bound.
std::optional<mpq_class> exactPower(const mpq_class& q, std::int64_t e);
// Whether q^e has no value: 0 to a negative power.
inline bool powerHasNoValue(const mpq_class& q, std::int64_t e) { return e < 0 && sgn(q) == 0; }

// A natural-number sum or product of two literals whose value is beyond
// the largest natural literal stays unreduced (`evalAddNat`, `evalMulNat`).
// The first such application among the arguments of v, at any depth, as
// the argument that holds it (with where it is written); null when there
// is none. A comparison of
// naturals that stays undecided after evaluation holds one: a backend
// reports it as the user's rather than as a form it cannot compile.
const VArg<Syntax::Builtin>* findUnreducedNaturalOperation(const Value<Syntax::Builtin>& v);

// `indices n` is unrolled into a vector literal only for n up to this many
// elements (2^20); a larger n stays unreduced, so a type such as
// `Index 100000000` or `Vector Rat 9223372036854775807` never makes
// evaluation build a vector of that size.
inline constexpr std::int64_t maxUnrolledVectorLength = std::int64_t(1) << 20;

template <class B>
struct BuiltinEvalFamily;

// The value of builtin b applied to the spine: a builtin that is not a
// builtin function, or an application no evaluator reduces, is
// `VBuiltin b spine` unchanged.
template <class B>
Value<B> evalBuiltin(const EvalApp<B>& evalApp, const B& b, Spine<B> spine) {
  return BuiltinEvalFamily<B>::evalBuiltinImpl(evalApp, b, std::move(spine));
}

// Dispatches builtin function f on the explicit argument values.
template <class B>
Result<B> evalBuiltinFunction(const EvalApp<B>& evalApp, const BuiltinFunction& f, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalBuiltinFunctionImpl(evalApp, f, args);
}

// Always false but for `Implies`, the one function evaluated by rewriting
// into others (`Or` and `Not`).
bool isDerived(const BuiltinFunction& f) noexcept;

// ---- Logic -----------------------------------------------------------------
template <class B>
Result<B> evalNot(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalNotImpl(args);
}
template <class B>
Result<B> evalAnd(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalAndImpl(args);
}
template <class B>
Result<B> evalOr(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalOrImpl(args);
}
// Rewrites x => y into `or (not x) y`, each part reduced where its operands
// are Bool literals. Stuck only with other than two explicit arguments.
template <class B>
Result<B> evalImplies(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalImpliesImpl(args);
}

// ---- Arithmetic --------------------------------------------------------------
template <class B>
Result<B> evalNeg(Syntax::NegDomain d, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalNegImpl(d, args);
}
template <class B>
Result<B> evalNegInt(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalNegIntImpl(args);
}
template <class B>
Result<B> evalNegRat(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalNegRatImpl(args);
}
template <class B>
Result<B> evalAdd(Syntax::AddDomain d, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalAddImpl(d, args);
}
template <class B>
Result<B> evalAddNat(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalAddNatImpl(args);
}
template <class B>
Result<B> evalAddInt(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalAddIntImpl(args);
}
template <class B>
Result<B> evalAddRat(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalAddRatImpl(args);
}
template <class B>
Result<B> evalSub(Syntax::SubDomain d, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalSubImpl(d, args);
}
template <class B>
Result<B> evalSubInt(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalSubIntImpl(args);
}
template <class B>
Result<B> evalSubRat(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalSubRatImpl(args);
}
template <class B>
Result<B> evalMul(Syntax::MulDomain d, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalMulImpl(d, args);
}
template <class B>
Result<B> evalMulNat(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalMulNatImpl(args);
}
template <class B>
Result<B> evalMulInt(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalMulIntImpl(args);
}
template <class B>
Result<B> evalMulRat(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalMulRatImpl(args);
}
template <class B>
Result<B> evalDiv(Syntax::DivDomain d, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalDivImpl(d, args);
}
// Stuck when the divisor is zero.
template <class B>
Result<B> evalDivRat(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalDivRatImpl(args);
}
// [Rat q, Int e]: q^e exactly; e = 0 gives 1 (also for q = 0); a negative e
// the reciprocal of q^-e. Stuck for 0 to a negative power and beyond the
// `maxPowResultBits` bound.
template <class B>
Result<B> evalPowRat(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalPowRatImpl(args);
}
template <class B>
Result<B> evalMinRat(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalMinRatImpl(args);
}
template <class B>
Result<B> evalMaxRat(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalMaxRatImpl(args);
}

// ---- Comparisons (the first argument is the left operand) ----------------------
template <class B>
Result<B> evalOrder(OrderDomain d, OrderOp op, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalOrderImpl(d, op, args);
}
template <class B>
Result<B> evalOrderIndex(OrderOp op, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalOrderIndexImpl(op, args);
}
template <class B>
Result<B> evalOrderNat(OrderOp op, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalOrderNatImpl(op, args);
}
template <class B>
Result<B> evalOrderInt(OrderOp op, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalOrderIntImpl(op, args);
}
template <class B>
Result<B> evalOrderRat(OrderOp op, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalOrderRatImpl(op, args);
}
template <class B>
Result<B> evalEquals(EqualityDomain d, EqualityOp op, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalEqualsImpl(d, op, args);
}
template <class B>
Result<B> evalEqualityIndex(EqualityOp op, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalEqualityIndexImpl(op, args);
}
template <class B>
Result<B> evalEqualityNat(EqualityOp op, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalEqualityNatImpl(op, args);
}
template <class B>
Result<B> evalEqualityInt(EqualityOp op, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalEqualityIntImpl(op, args);
}
template <class B>
Result<B> evalEqualityRat(EqualityOp op, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalEqualityRatImpl(op, args);
}

// ---- Conversions -------------------------------------------------------------
template <class B>
Result<B> evalFromNat(FromNatDomain d, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalFromNatImpl(d, args);
}
// The index literal n; the bound of the index type is not consulted.
template <class B>
Result<B> evalFromNatToIndex(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalFromNatToIndexImpl(args);
}
// The identity on exactly one argument of any shape.
template <class B>
Result<B> evalFromNatToNat(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalFromNatToNatImpl(args);
}
template <class B>
Result<B> evalFromNatToInt(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalFromNatToIntImpl(args);
}
template <class B>
Result<B> evalFromNatToRat(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalFromNatToRatImpl(args);
}
template <class B>
Result<B> evalFromRat(FromRatDomain d, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalFromRatImpl(d, args);
}
template <class B>
Result<B> evalFromRatToRat(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalFromRatToRatImpl(args);
}

// ---- Conditionals and containers (BuiltinContainers.tpp) ----------------------
// [Bool c, a, b]: a when c is True, b when it is False, whatever their shapes.
template <class B>
Result<B> evalIf(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalIfImpl(args);
}
// [t, e]: e.
template <class B>
Result<B> evalAnn(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalAnnImpl(args);
}
// [vector literal, Index i]: the explicit element at position i. A
// position outside the vector is the developer error
// "out of bounds error: <number of elements> <= <i>".
template <class B>
Result<B> evalAt(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalAtImpl(args);
}
// [Nat n]: the vector literal of the index literals 0 .. n-1 (empty for
// n <= 0).
template <class B>
Result<B> evalIndices(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalIndicesImpl(args);
}
// [x, vector literal]: the vector literal with x in front. Nothing
// dispatches to it.
template <class B>
Result<B> evalConsVector(const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalConsVectorImpl(args);
}

// Right folds: f takes the element first and the accumulated value second;
// the last element is combined first. A list whose spine ends in something
// other than a list literal folds down to that tail, which stays as a stuck
// `Fold FoldList` application [f, e, tail].
template <class B>
Result<B> evalFold(FoldDomain d, const EvalApp<B>& evalApp, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalFoldImpl(d, evalApp, args);
}
template <class B>
Result<B> evalFoldList(const EvalApp<B>& evalApp, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalFoldListImpl(evalApp, args);
}
template <class B>
Result<B> evalFoldVector(const EvalApp<B>& evalApp, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalFoldVectorImpl(evalApp, args);
}
// [f, list]: f is applied to the elements from the first to the last; a
// list ending in a non-literal tail maps to a `Cons` chain ending in the
// stuck `MapList` application [f, tail]; the empty list maps to itself.
template <class B>
Result<B> evalMapList(const EvalApp<B>& evalApp, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalMapListImpl(evalApp, args);
}
// [f, vector literal]: the vector of f applied to each element, in order.
template <class B>
Result<B> evalMapVector(const EvalApp<B>& evalApp, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalMapVectorImpl(evalApp, args);
}
// [f, xs, ys]: the vector of f applied to the pairs, up to the shorter one.
template <class B>
Result<B> evalZipWith(const EvalApp<B>& evalApp, const Args<B>& args) {
  return BuiltinEvalFamily<B>::evalZipWithImpl(evalApp, args);
}

// The family's functions, instantiated together for a builtin set with
// `template struct BuiltinEvalFamily<B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class B>
struct BuiltinEvalFamily {
  TORVANE_FAMILY_OF_LAYER(Normalise, B);
  static Value<B> evalBuiltinImpl(const EvalApp<B>& evalApp, const B& b, Spine<B> spine);
  static Result<B> evalBuiltinFunctionImpl(const EvalApp<B>& evalApp, const BuiltinFunction& f, const Args<B>& args);
  static Result<B> evalNotImpl(const Args<B>& args);
  static Result<B> evalAndImpl(const Args<B>& args);
  static Result<B> evalOrImpl(const Args<B>& args);
  static Result<B> evalImpliesImpl(const Args<B>& args);
  static Result<B> evalNegImpl(Syntax::NegDomain d, const Args<B>& args);
  static Result<B> evalNegIntImpl(const Args<B>& args);
  static Result<B> evalNegRatImpl(const Args<B>& args);
  static Result<B> evalAddImpl(Syntax::AddDomain d, const Args<B>& args);
  static Result<B> evalAddNatImpl(const Args<B>& args);
  static Result<B> evalAddIntImpl(const Args<B>& args);
  static Result<B> evalAddRatImpl(const Args<B>& args);
  static Result<B> evalSubImpl(Syntax::SubDomain d, const Args<B>& args);
  static Result<B> evalSubIntImpl(const Args<B>& args);
  static Result<B> evalSubRatImpl(const Args<B>& args);
  static Result<B> evalMulImpl(Syntax::MulDomain d, const Args<B>& args);
  static Result<B> evalMulNatImpl(const Args<B>& args);
  static Result<B> evalMulIntImpl(const Args<B>& args);
  static Result<B> evalMulRatImpl(const Args<B>& args);
  static Result<B> evalDivImpl(Syntax::DivDomain d, const Args<B>& args);
  static Result<B> evalDivRatImpl(const Args<B>& args);
  static Result<B> evalPowRatImpl(const Args<B>& args);
  static Result<B> evalMinRatImpl(const Args<B>& args);
  static Result<B> evalMaxRatImpl(const Args<B>& args);
  static Result<B> evalOrderImpl(OrderDomain d, OrderOp op, const Args<B>& args);
  static Result<B> evalOrderIndexImpl(OrderOp op, const Args<B>& args);
  static Result<B> evalOrderNatImpl(OrderOp op, const Args<B>& args);
  static Result<B> evalOrderIntImpl(OrderOp op, const Args<B>& args);
  static Result<B> evalOrderRatImpl(OrderOp op, const Args<B>& args);
  static Result<B> evalEqualsImpl(EqualityDomain d, EqualityOp op, const Args<B>& args);
  static Result<B> evalEqualityIndexImpl(EqualityOp op, const Args<B>& args);
  static Result<B> evalEqualityNatImpl(EqualityOp op, const Args<B>& args);
  static Result<B> evalEqualityIntImpl(EqualityOp op, const Args<B>& args);
  static Result<B> evalEqualityRatImpl(EqualityOp op, const Args<B>& args);
  static Result<B> evalFromNatImpl(FromNatDomain d, const Args<B>& args);
  static Result<B> evalFromNatToIndexImpl(const Args<B>& args);
  static Result<B> evalFromNatToNatImpl(const Args<B>& args);
  static Result<B> evalFromNatToIntImpl(const Args<B>& args);
  static Result<B> evalFromNatToRatImpl(const Args<B>& args);
  static Result<B> evalFromRatImpl(FromRatDomain d, const Args<B>& args);
  static Result<B> evalFromRatToRatImpl(const Args<B>& args);
  static Result<B> evalIfImpl(const Args<B>& args);
  static Result<B> evalAnnImpl(const Args<B>& args);
  static Result<B> evalAtImpl(const Args<B>& args);
  static Result<B> evalIndicesImpl(const Args<B>& args);
  static Result<B> evalConsVectorImpl(const Args<B>& args);
  static Result<B> evalFoldImpl(FoldDomain d, const EvalApp<B>& evalApp, const Args<B>& args);
  static Result<B> evalFoldListImpl(const EvalApp<B>& evalApp, const Args<B>& args);
  static Result<B> evalFoldVectorImpl(const EvalApp<B>& evalApp, const Args<B>& args);
  static Result<B> evalMapListImpl(const EvalApp<B>& evalApp, const Args<B>& args);
  static Result<B> evalMapVectorImpl(const EvalApp<B>& evalApp, const Args<B>& args);
  static Result<B> evalZipWithImpl(const EvalApp<B>& evalApp, const Args<B>& args);
};

} // namespace Torvane::Compile::Normalise::Builtin
