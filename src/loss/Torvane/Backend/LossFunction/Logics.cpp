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
E lit(long n) { return BI::ratLit<B>(mpq_class(n)); }
E intLit(long n) { return BI::builtinConstructor<B>(Syntax::BuiltinConstructor::LInt(n)); }
E fn(const BuiltinFunction& f) { return BI::builtinFunction<B>(f); }
E ap(const BuiltinFunction& f, std::vector<E> args) { return DSL::explApp<B>(fn(f), std::move(args)); }

E add(E a, E b) { return ap(BuiltinFunction::Add(Syntax::AddDomain::AddRat), {std::move(a), std::move(b)}); }
E sub(E a, E b) { return ap(BuiltinFunction::Sub(Syntax::SubDomain::SubRat), {std::move(a), std::move(b)}); }
E mul(E a, E b) { return ap(BuiltinFunction::Mul(Syntax::MulDomain::MulRat), {std::move(a), std::move(b)}); }
E div(E a, E b) { return ap(BuiltinFunction::Div(Syntax::DivDomain::DivRat), {std::move(a), std::move(b)}); }
E neg(E a) { return ap(BuiltinFunction::Neg(Syntax::NegDomain::NegRat), {std::move(a)}); }
// a ^ n for an integer exponent n (the type of `PowRat`: Rat -> Int -> Rat).
E pow(E a, long n) { return ap(BuiltinFunction::PowRat(), {std::move(a), intLit(n)}); }
E min(E a, E b) { return ap(BuiltinFunction::MinRat(), {std::move(a), std::move(b)}); }
E max(E a, E b) { return ap(BuiltinFunction::MaxRat(), {std::move(a), std::move(b)}); }
E abs(E a) { return max(a, neg(a)); }
E eqRat(E a, E b) {
  return ap(BuiltinFunction::Equals(Syntax::EqualityDomain::EqRat, Syntax::EqualityOp::Eq), {std::move(a), std::move(b)});
}
// if c then a else b, without a type argument.
E ifThenElse(E c, E a, E b) { return ap(BuiltinFunction::If(), {std::move(c), std::move(a), std::move(b)}); }
// The quantifier translation: the extreme of the predicate over the domain
// (its minimum with `minimise`, its maximum otherwise), and the function
// combining the predicate's values at several points.
E optimise(bool minimise, E combine) { return ap(BuiltinFunction::Optimise(minimise), {std::move(combine)}); }

// \x -> body x   and   \x y -> body x y, binders of type Rat.
template <class Body>
E lam1(Body body) {
  return DSL::explLam<B>("x", rat(), std::move(body));
}
template <class Body>
E lam2(Body body) {
  return DSL::explLam<B>("x", rat(), [body = std::move(body)](E x) {
    return DSL::explLam<B>("y", rat(), [body, x](E y) { return body(x, y); });
  });
}

E oneMinus(E a) { return sub(lit(1), std::move(a)); }

// The comparisons of a logic, each a function of two rationals x and y;
// `x >= y` is `y <= x` and `x > y` is `y < x`. A strict comparison is
// false where its operands are equal: pushing negations inwards turns
// `not (x <= y)` into `x > y`, so this is what tells the complement of a
// comparison from the comparison itself.
struct Comparisons {
  E le, lt, ge, gt, eq, neq;
};
template <class Le, class Lt, class Eq, class Neq>
Comparisons comparisons(Le le, Lt lt, Eq eq, Neq neq) {
  return Comparisons{
      lam2([le](E x, E y) { return le(x, y); }), lam2([lt](E x, E y) { return lt(x, y); }),
      lam2([le](E x, E y) { return le(y, x); }), lam2([lt](E x, E y) { return lt(y, x); }),
      lam2([eq](E x, E y) { return eq(x, y); }), lam2([neq](E x, E y) { return neq(x, y); }),
  };
}

DifferentialLogicImplementation record(DifferentiableLogicID id, E truth, E falsity, E conj, E disj,
                                       NotTranslation negation, E impl, E forall, E exists, Comparisons c) {
  return DifferentialLogicImplementation{id,
                                         rat(),
                                         std::move(truth),
                                         std::move(falsity),
                                         std::move(conj),
                                         std::move(disj),
                                         std::move(negation),
                                         std::move(impl),
                                         std::move(forall),
                                         std::move(exists),
                                         std::move(c.le),
                                         std::move(c.lt),
                                         std::move(c.ge),
                                         std::move(c.gt),
                                         std::move(c.eq),
                                         std::move(c.neq)};
}

// TorvaneLoss: a signed loss, true exactly when it is at most 0 (the more
// negative, the larger the margin). `x <= y` is x - y and `x == y` is
// |x - y|; negation is -x except at 0, which is true and whose negation is
// false (1); a strict comparison and `!=` are the negations of their
// complements. The operand is read twice, so it is bound by a `let`: written
// out twice it would double the output at every nested negation that cannot
// be pushed inwards (a `not` of a fold whose elements hold such a `not`).
E torvaneNot(E x) {
  return DSL::letIn<B>("x", rat(), std::move(x), [](E v) { return ifThenElse(eqRat(v, lit(0)), lit(1), neg(v)); });
}

DifferentialLogicImplementation buildTorvane() {
  const E maxRat = fn(BuiltinFunction::MaxRat());
  const E minRat = fn(BuiltinFunction::MinRat());
  return record(DifferentiableLogicID::TorvaneLoss, lit(-100000), lit(100000), maxRat, minRat,
                UnaryNot{lam1([](E x) { return torvaneNot(x); })}, lam2([](E x, E y) { return min(torvaneNot(x), y); }),
                optimise(false, maxRat), optimise(true, minRat),
                comparisons([](E x, E y) { return sub(x, y); },
                            [](E x, E y) { return ifThenElse(eqRat(x, y), lit(1), sub(x, y)); },
                            [](E x, E y) { return abs(sub(x, y)); },
                            [](E x, E y) { return ifThenElse(eqRat(x, y), lit(1), neg(abs(sub(x, y)))); }));
}

// DL2Loss: a loss, 0 exactly when true, never negative. Negations are
// pushed inwards and removed, and an implication becomes the disjunction of
// the negated premise and the conclusion before the translation; the
// implication below is only used for a premise that cannot be negated, and
// is the conclusion's loss where the premise holds, 0 elsewhere.
DifferentialLogicImplementation buildDL2() {
  const E addRat = fn(BuiltinFunction::Add(Syntax::AddDomain::AddRat));
  const E mulRat = fn(BuiltinFunction::Mul(Syntax::MulDomain::MulRat));
  const auto le = [](E x, E y) { return max(lit(0), sub(x, y)); };
  return record(DifferentiableLogicID::DL2Loss, lit(0), lit(1), addRat, mulRat, TryToEliminate{},
                lam2([](E x, E y) { return ifThenElse(eqRat(x, lit(0)), y, lit(0)); }), optimise(false, addRat),
                optimise(true, mulRat),
                comparisons(
                    le, [le](E x, E y) { return add(le(x, y), ifThenElse(eqRat(x, y), lit(1), lit(0))); },
                    [le](E x, E y) { return add(le(x, y), le(y, x)); },
                    [](E x, E y) { return ifThenElse(eqRat(x, y), lit(1), lit(0)); }));
}

// The fuzzy logics: truth degrees in [0, 1], 1 exactly when true. A
// comparison is first mapped into [0, 1] by its violation relative to the
// size of its operands: `x <= y` is 1 - max(0, x - y) / (1 + |x| + |y|) and
// `x == y` is 1 - |x - y| / (1 + |x| + |y|); the 1 keeps the denominator
// positive and the degree falling however large the violation. `x != y`
// is 1 or 0. Negation is 1 - x; the universal quantifier combines by the
// conjunction and looks for the minimum, the existential by the
// disjunction and looks for the maximum. An implication reaches the
// translation as the disjunction of the negated premise and the
// conclusion; the record's implication is that of its disjunction.
E degree(E x, E y, E violation) { return oneMinus(div(std::move(violation), add(add(lit(1), abs(x)), abs(y)))); }

DifferentialLogicImplementation fuzzy(DifferentiableLogicID id, E conj, E disj, E impl) {
  return record(
      id, lit(1), lit(0), conj, disj, UnaryNot{lam1([](E x) { return oneMinus(x); })}, std::move(impl),
      optimise(true, conj), optimise(false, disj),
      comparisons([](E x, E y) { return degree(x, y, max(lit(0), sub(x, y))); },
                  [](E x, E y) { return ifThenElse(eqRat(x, y), lit(0), degree(x, y, max(lit(0), sub(x, y)))); },
                  [](E x, E y) { return degree(x, y, abs(sub(x, y))); },
                  [](E x, E y) { return ifThenElse(eqRat(x, y), lit(0), lit(1)); }));
}

// The maximum as disjunction, and the implication max(1 - x, y) that goes
// with it (Kleene-Dienes).
E maxRat() { return fn(BuiltinFunction::MaxRat()); }
E maxImplication() {
  return lam2([](E x, E y) { return max(oneMinus(x), y); });
}

// Gödel: the minimum and the maximum.
DifferentialLogicImplementation buildGodel() {
  return fuzzy(DifferentiableLogicID::GodelLoss, fn(BuiltinFunction::MinRat()), maxRat(), maxImplication());
}

// Łukasiewicz: the t-norm max(0, x + y - 1), and the maximum (the logic's
// weak disjunction). Its strong disjunction min(1, x + y) is 1 as soon as
// the degrees of two false parts add up to 1: a false property would read
// as true, a negated conjunction or a premise most of all.
DifferentialLogicImplementation buildLukasiewicz() {
  return fuzzy(DifferentiableLogicID::LukasiewiczLoss,
               lam2([](E x, E y) { return max(lit(0), sub(add(x, y), lit(1))); }), maxRat(), maxImplication());
}

// Product: x * y, the probabilistic sum x + y - x * y, and the Reichenbach
// implication 1 - x + x * y. The last two are written as
// 1 - (1 - x) * (1 - y) and 1 - x * (1 - y), the same values with each
// operand once: the operands are substituted into the translation, so an
// operand written twice would double the output at every nested `or` or
// `=>` (a chain of twenty disjuncts would be millions of terms).
DifferentialLogicImplementation buildProduct() {
  return fuzzy(DifferentiableLogicID::ProductLoss, lam2([](E x, E y) { return mul(x, y); }),
               lam2([](E x, E y) { return oneMinus(mul(oneMinus(x), oneMinus(y))); }),
               lam2([](E x, E y) { return oneMinus(mul(x, oneMinus(y))); }));
}

// Yager with the parameter p = 1: the t-norm
// max(0, 1 - ((1 - x)^p + (1 - y)^p)^(1/p)), and the maximum as
// disjunction, for the reason given for Łukasiewicz (the Yager t-conorm
// min(1, (x^p + y^p)^(1/p)) reaches 1 on false parts too). The exponents
// are integers (the type of `^`), so p is 1: another p would need a p-th
// root, which the arithmetic of the output has not. With p = 1 the values
// are those of Łukasiewicz.
constexpr long yagerP = 1;
static_assert(yagerP == 1, "the exponent 1 / p is an integer only for p = 1");

DifferentialLogicImplementation buildYager() {
  return fuzzy(DifferentiableLogicID::YagerLoss, lam2([](E x, E y) {
                 return max(lit(0), oneMinus(pow(add(pow(oneMinus(x), yagerP), pow(oneMinus(y), yagerP)), 1 / yagerP)));
               }),
               maxRat(), maxImplication());
}

} // namespace

// Each record is built once and never destroyed: it is shared by every use
// for the rest of the run, like the instance tables built from it.
#define TORVANE_LOSS_RECORD(name, build)                                                   \
  const DifferentialLogicImplementation& name() {                                          \
    static const auto* const record = new DifferentialLogicImplementation(build());        \
    return *record;                                                                         \
  }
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
  case DifferentiableLogicID::STLLoss: break;
  }
  return stlTranslation();
}

} // namespace Torvane::Backend::LossFunction::Logics
