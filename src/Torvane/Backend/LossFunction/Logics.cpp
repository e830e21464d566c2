/*
 * Defines each supported logic as a record of expressions over rationals: a type, truth constants,
 * connectives, quantifiers and comparisons. The small helpers at the top build syntax nodes and
 * compute no numbers themselves; the build functions combine them into records, with `fuzzyFamily`
 * filling in what four of the logics have in common. Each record sits behind an accessor that
 * builds it on first use, and `implementationOf` maps a logic's id to its accessor. The records
 * are filled by position and most entries have the same type, so two swapped entries would still
 * compile and silently change the meaning of a logic.
 */
#include "Torvane/Backend/LossFunction/Logics.hpp"

#include <gmpxx.h>

#include "Torvane/Expr/BuiltinInterface/Builders.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Backend::LossFunction::Logics {

namespace {

namespace DSL = Expr::DSL;
namespace BI = Expr::BuiltinInterface;
using B = TypeSystem::Core::LossBuiltin;
using E = LossDSL;
using Syntax::BuiltinFunction;

E rat() { return BI::tRat<B>(); }
// The literal is an exact rational, so constants bring no rounding into the formulas, but only
// whole numbers can be written this way.
E lit(long n) { return BI::ratLit<B>(mpq_class(n)); }
E fn(const BuiltinFunction& f) { return BI::builtinFunction<B>(f); }
// Applies a builtin to explicit arguments only, so no implicit or instance argument is supplied
// for the functions used below.
E ap(const BuiltinFunction& f, std::vector<E> args) { return DSL::explApp<B>(fn(f), std::move(args)); }

E add(E a, E b) { return ap(BuiltinFunction::Add(Syntax::AddDomain::AddRat), {std::move(a), std::move(b)}); }
E sub(E a, E b) { return ap(BuiltinFunction::Sub(Syntax::SubDomain::SubRat), {std::move(a), std::move(b)}); }
E mul(E a, E b) { return ap(BuiltinFunction::Mul(Syntax::MulDomain::MulRat), {std::move(a), std::move(b)}); }
E neg(E a) { return ap(BuiltinFunction::Neg(Syntax::NegDomain::NegRat), {std::move(a)}); }
E pow(E a, E b) { return ap(BuiltinFunction::PowRat(), {std::move(a), std::move(b)}); }
E min(E a, E b) { return ap(BuiltinFunction::MinRat(), {std::move(a), std::move(b)}); }
E max(E a, E b) { return ap(BuiltinFunction::MaxRat(), {std::move(a), std::move(b)}); }
E eqRat(E a, E b) {
  return ap(BuiltinFunction::Equals(Syntax::EqualityDomain::EqRat, Syntax::EqualityOp::Eq), {std::move(a), std::move(b)});
}
// if c then a else b, without a type argument.
E ifThenElse(E c, E a, E b) { return ap(BuiltinFunction::If(), {std::move(c), std::move(a), std::move(b)}); }
// Both quantifiers go through here with the same flag, so within a logic they differ only in
// `combine`, the two-argument function that joins the losses of separate values. It is passed
// unapplied.
E optimise(E combine) { return ap(BuiltinFunction::Optimise(true), {std::move(combine)}); }

// \x -> body x   and   \x y -> body x y, binders of type Rat.
template <class Body>
E lam1(Body body) {
  return DSL::explLam<B>("x", rat(), std::move(body));
}
// Builds a curried function: with sub(x, y) as the body the result is \x -> \y -> x - y. The inner
// closure holds x and the body by value, so it does not depend on the outer call's locals still
// being alive.
template <class Body>
E lam2(Body body) {
  return DSL::explLam<B>("x", rat(), [body = std::move(body)](E x) {
    return DSL::explLam<B>("y", rat(), [body, x](E y) { return body(x, y); });
  });
}

// 1 when the two are equal, 0 otherwise.
E equalityTerm(E a, E b) { return ifThenElse(eqRat(std::move(a), std::move(b)), lit(1), lit(0)); }

E oneMinus(E a) { return sub(lit(1), std::move(a)); }

// The entries shared by the Gödel-family logics: truth constants,
// negation and comparisons.
DifferentialLogicImplementation fuzzyFamily(DifferentiableLogicID id, E conj, E disj, E impl) {
  // conj and disj are each used twice, once as the connective and once inside the matching
  // quantifier, so they are copied; moving them at the first use would leave the quantifier with
  // an emptied expression. impl is used once and can be moved.
  return DifferentialLogicImplementation{
      id,
      rat(),
      lit(0),
      lit(1),
      conj,
      disj,
      UnaryNot{lam1([](E x) { return oneMinus(x); })},
      std::move(impl),
      optimise(conj),
      optimise(disj),
      lam2([](E x, E y) { return max(lit(0), sub(x, y)); }),
      lam2([](E x, E y) { return max(lit(0), sub(x, y)); }),
      lam2([](E x, E y) { return max(lit(0), sub(y, x)); }),
      lam2([](E x, E y) { return max(lit(0), sub(y, x)); }),
      lam2([](E x, E y) { return oneMinus(equalityTerm(x, y)); }),
      lam2([](E x, E y) { return equalityTerm(x, y); }),
  };
}

// A lower loss means closer to true, and the sign separates the two sides. Conjunction is the
// maximum, so the worst conjunct decides, and disjunction is the minimum. Implication is (not x)
// or y: with x = -3 and y = 2 it gives min(3, 2) = 2. The two truth constants are negatives of
// each other, so negating one yields exactly the other.
DifferentialLogicImplementation buildTorvane() {
  return DifferentialLogicImplementation{
      DifferentiableLogicID::TorvaneLoss,
      rat(),
      lit(-100000),
      lit(100000),
      fn(BuiltinFunction::MaxRat()),
      fn(BuiltinFunction::MinRat()),
      UnaryNot{fn(BuiltinFunction::Neg(Syntax::NegDomain::NegRat))},
      lam2([](E x, E y) { return min(neg(x), y); }),
      optimise(fn(BuiltinFunction::MaxRat())),
      optimise(fn(BuiltinFunction::MinRat())),
      lam2([](E x, E y) { return sub(x, y); }),
      lam2([](E x, E y) { return sub(x, y); }),
      lam2([](E x, E y) { return sub(y, x); }),
      lam2([](E x, E y) { return sub(y, x); }),
      lam2([](E x, E y) { return max(sub(x, y), sub(y, x)); }),
      lam2([](E x, E y) { return equalityTerm(x, y); }),
  };
}

// Zero stands for true. Adding losses keeps a conjunction at 0 only while every part is 0, as the
// comparisons never go below 0, and multiplying them makes a disjunction 0 as soon as one part is.
// Negation has no formula here; `TryToEliminate` tells the compile pass to remove it beforehand.
DifferentialLogicImplementation buildDL2() {
  const E addRat = fn(BuiltinFunction::Add(Syntax::AddDomain::AddRat));
  const E mulRat = fn(BuiltinFunction::Mul(Syntax::MulDomain::MulRat));
  return DifferentialLogicImplementation{
      DifferentiableLogicID::DL2Loss,
      rat(),
      lit(0),
      lit(1),
      addRat,
      mulRat,
      TryToEliminate{},
      lam2([](E x, E y) { return max(lit(0), mul(x, y)); }),
      optimise(addRat),
      optimise(mulRat),
      lam2([](E x, E y) { return max(lit(0), sub(x, y)); }),
      lam2([](E x, E y) { return add(max(lit(0), sub(x, y)), equalityTerm(x, y)); }),
      lam2([](E x, E y) { return max(lit(0), sub(y, x)); }),
      lam2([](E x, E y) { return add(max(lit(0), sub(y, x)), equalityTerm(y, x)); }),
      lam2([](E x, E y) { return add(max(lit(0), sub(x, y)), max(lit(0), sub(y, x))); }),
      lam2([](E x, E y) { return equalityTerm(x, y); }),
  };
}

DifferentialLogicImplementation buildGodel() {
  return fuzzyFamily(DifferentiableLogicID::GodelLoss, lam2([](E x, E y) { return oneMinus(min(x, y)); }),
                     lam2([](E x, E y) { return oneMinus(max(x, y)); }),
                     lam2([](E x, E y) { return oneMinus(max(oneMinus(x), y)); }));
}

// The inner max and min clamp the sums at 0 and 1. For x = 0.75 and y = 0.5 the sum is 1.25, so
// conjunction gives 1 - 0.25 = 0.75 and disjunction gives 1 - 1 = 0.
DifferentialLogicImplementation buildLukasiewicz() {
  return fuzzyFamily(DifferentiableLogicID::LukasiewiczLoss,
                     lam2([](E x, E y) { return oneMinus(max(lit(0), sub(add(x, y), lit(1)))); }),
                     lam2([](E x, E y) { return oneMinus(min(add(x, y), lit(1))); }),
                     lam2([](E x, E y) { return oneMinus(min(lit(1), add(oneMinus(x), y))); }));
}

DifferentialLogicImplementation buildProduct() {
  return fuzzyFamily(DifferentiableLogicID::ProductLoss, lam2([](E x, E y) { return oneMinus(mul(x, y)); }),
                     lam2([](E x, E y) { return oneMinus(sub(add(x, y), mul(x, y))); }),
                     lam2([](E x, E y) { return oneMinus(add(oneMinus(x), mul(x, y))); }));
}

// The Yager logic with the parameter p = 1 (every exponent is the literal 1).
DifferentialLogicImplementation buildYager() {
  // p supplies only the outer exponent, while the inner ones are separate literals, so another
  // parameter would mean changing both. With every exponent at 1 the powers drop out and the three
  // formulas equal the Lukasiewicz ones: conjunction, for instance, reduces to 1 - max(x + y - 1,
  // 0).
  const auto p = [] { return lit(1); };
  return fuzzyFamily(
      DifferentiableLogicID::YagerLoss,
      lam2([p](E x, E y) {
        return oneMinus(max(pow(oneMinus(add(pow(oneMinus(x), lit(1)), pow(oneMinus(y), lit(1)))), p()), lit(0)));
      }),
      lam2([p](E x, E y) { return oneMinus(min(pow(add(pow(x, lit(1)), pow(y, lit(1))), p()), lit(1))); }),
      lam2([p](E x, E y) { return oneMinus(min(pow(add(pow(oneMinus(x), lit(1)), pow(y, lit(1))), p()), lit(1))); }));
}

} // namespace

// Each record is built once and never destroyed: it is shared by every use
// for the rest of the run, like the instance tables built from it.
#define TORVANE_LOSS_RECORD(name, build)                                                   \
  const DifferentialLogicImplementation& name() {                                          \
    static const auto* const record = new DifferentialLogicImplementation(build());        \
    return *record;                                                                         \
  }
// Construction waits for the first call of an accessor, so a run builds only the logics it asks
// for, and later calls return a reference to the same record.
TORVANE_LOSS_RECORD(torvaneTranslation, buildTorvane)
TORVANE_LOSS_RECORD(dl2Translation, buildDL2)
TORVANE_LOSS_RECORD(godelTranslation, buildGodel)
TORVANE_LOSS_RECORD(lukasiewiczTranslation, buildLukasiewicz)
TORVANE_LOSS_RECORD(productTranslation, buildProduct)
TORVANE_LOSS_RECORD(yagerTranslation, buildYager)
#undef TORVANE_LOSS_RECORD
const DifferentialLogicImplementation& stlTranslation() { Syntax::developerError("STL logic not yet implemented"); }

const DifferentialLogicImplementation& implementationOf(DifferentiableLogicID logic) {
  switch (logic) {
  case DifferentiableLogicID::TorvaneLoss: return torvaneTranslation();
  case DifferentiableLogicID::DL2Loss: return dl2Translation();
  case DifferentiableLogicID::GodelLoss: return godelTranslation();
  case DifferentiableLogicID::LukasiewiczLoss: return lukasiewiczTranslation();
  case DifferentiableLogicID::ProductLoss: return productTranslation();
  case DifferentiableLogicID::YagerLoss: return yagerTranslation();
  // STLLoss leaves the switch and reaches the call below, which raises a developer error instead
  // of returning a record. With no default case, a compiler that checks enum switches can point
  // out a newly added logic that lacks an entry.
  case DifferentiableLogicID::STLLoss: break;
  }
  return stlTranslation();
}

} // namespace Torvane::Backend::LossFunction::Logics
