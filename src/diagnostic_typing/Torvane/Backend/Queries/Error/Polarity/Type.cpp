/*
 * Builds the type of a builtin as a DSL expression and turns it into a closed expression at the
 * given provenance. Types of operators bind implicit polarity variables and tie them together with
 * instance arguments whose goals are polarity relations; the solver later computes the result
 * variable from the others. Builtins that cannot involve quantifiers are typed with plain
 * Unquantified arrows, and the relations themselves get types here too.
 */
#include "Torvane/Backend/Queries/Error/Polarity/Type.hpp"

#include <string>

#include "Torvane/Compile/Type/Subsystem/Standard/Type.hpp"

namespace Torvane::Backend::Queries::Error::Polarity::Type {

namespace {

using namespace Core::toolkit;
using Core::PolarityBuiltin;
using Expr::DSL::DSLExpr;
using Syntax::BuiltinConstructor;
using Syntax::BuiltinFunction;
namespace DSL = Expr::DSL;

using D = DSLExpr<PolarityBuiltin>;

D arr(D a, D b) { return DSL::arrow<PolarityBuiltin>(std::move(a), std::move(b)); }
// Puts the relation c in front of body as an irrelevant instance argument, which becomes a
// constraint for the solver instead of something the user writes.
D inst(D c, D body) { return DSL::instArrowIrrel<PolarityBuiltin>(std::move(c), std::move(body)); }
template <class F>
D implicitPol(const std::string& name, F f) {
  return DSL::forAll<PolarityBuiltin>(name, tPol(), std::move(f));
}

// {p1 p2 p3 : Type} -> {{R p1 p2 p3}} -> p1 -> p2 -> p3
template <class R>
D binaryOperator(R relation) {
  return forAllPolarityTriples([relation](D p1, D p2, D p3) { return inst(relation(p1, p2, p3), arr(p1, arr(p2, p3))); });
}
// The result is the join of both operands: Forall with Exists gives MixedParallel, while
// Unquantified leaves the other operand's polarity.
D maxOperator() { return binaryOperator(&maxPolarity); }

// k explicit binders of type Unquantified and the result Unquantified.
D unquantifiedOperator(int k) { return k == 0 ? unquantified() : arr(unquantified(), unquantifiedOperator(k - 1)); }

// The elements of a vector literal from the last to the first, their join
// so far carried along, starting from Unquantified.
D vectorLiteral(D acc, std::int64_t i) {
  // All elements are consumed, so the running join is the type of the whole literal.
  if (i == 0) return acc;
  const std::string name = "l" + std::to_string(i);
  // For two elements this yields {l2} {l2_max} {{max Unquantified l2 l2_max}} -> l2, followed by
  // {l1} {l1_max} {{max l2_max l1 l1_max}} -> l1 -> l1_max.
  return implicitPol(name, [acc, i, name](D li) {
    return implicitPol(name + "_max", [acc, i, li](D liMax) {
      return inst(maxPolarity(acc, li, liMax), arr(li, vectorLiteral(liMax, i - 1)));
    });
  });
}

D typeOfConstructor(const BuiltinConstructor& c) {
  using K = BuiltinConstructor::Kind;
  switch (c.kind()) {
  case K::Cons: return maxOperator();
  // The guard gives an empty vector Unquantified and keeps a negative size out of vectorLiteral,
  // whose countdown stops only at exactly zero.
  case K::LVec: return c.intValue() <= 0 ? unquantified() : vectorLiteral(unquantified(), c.intValue());
  default: return unquantified();
  }
}

D typeOfFunction(const BuiltinFunction& f) {
  using K = BuiltinFunction::Kind;
  switch (f.kind()) {
  // The negPolarity constraint determines p2 from p1, so a Forall operand gives an Exists result.
  case K::Not: return forAllPolarityPairs([](D p1, D p2) { return inst(negPolarity(p1, p2), arr(p1, p2)); });
  case K::And:
  case K::Or:
  case K::Equals:
  case K::Order: return maxOperator();
  case K::Implies: return binaryOperator(&impliesPolarity);
  case K::Quantifier: {
    const Syntax::Quantifier q = f.quantifier();
    // fn stands for the type of the whole predicate. The solver's rule requires it to be a
    // function type and derives the result a from its body.
    return implicitPol("f", [q](D fn) {
      return implicitPol("A", [q, fn](D a) { return inst(quantifierPolarity(q, fn, a), arr(fn, a)); });
    });
  }
  case K::If:
    // The three inputs and the result p match the four arguments the solver's IfPolarity rule
    // expects.
    return forAllPolarityTriples([](D p1, D p2, D p3) {
      return implicitPol("p", [p1, p2, p3](D p) { return inst(ifPolarity(p1, p2, p3, p), arr(p1, arr(p2, arr(p3, p)))); });
    });
  case K::FromNat:
  case K::FromRat:
  case K::Neg:
  case K::Indices: return unquantifiedOperator(1);
  case K::Add:
  case K::Sub:
  case K::Mul:
  case K::Div:
  case K::PowRat:
  case K::MinRat:
  case K::MaxRat: return unquantifiedOperator(2);
  // A container has a single polarity shared by its elements, so a lookup returns p unchanged; the
  // index must be Unquantified.
  case K::At: return forAllPolarities([](D p) { return arr(p, arr(unquantified(), p)); });
  case K::Fold:
    // p1 belongs to the elements and the container, p2 to the initial value, and p3, their join,
    // to the result.
    return forAllPolarityTriples([](D p1, D p2, D p3) {
      return inst(maxPolarity(p1, p2, p3), arr(arr(p1, arr(p2, p3)), arr(p2, arr(p1, p3))));
    });
  case K::MapList:
  case K::MapVector:
    // No relation is needed, as the mapped container simply takes the function's result polarity.
    // The two binders share a printed name but stay distinct variables, pA and pB.
    return implicitPol("p", [](D pA) { return implicitPol("p", [pA](D pB) { return arr(arr(pA, pB), arr(pA, pB)); }); });
  case K::ZipWithVector:
    return forAllPolarityTriples([](D p1, D p2, D p3) {
      return inst(maxPolarity(p1, p2, p3), arr(arr(p1, arr(p2, p3)), arr(p1, arr(p2, p3))));
    });
  case K::Ann: return Compile::Type::Subsystem::Standard::Type::typeOfAnn<PolarityBuiltin>();
  // Leaves the switch for the developer error below.
  case K::Optimise: break;
  }
  Syntax::developerError(Torvane::Prelude::Doc("Should not be polarity typing") + " " +
                         Syntax::prettyBuiltinDoc(Syntax::Builtin(f)));
}

// The number of arrows before the final polarity must agree with the arity checks of the solver:
// two, two, four, and three for the default. QuantifierPolarity differs in taking a function
// between polarities first.
D typeOfRelation(const Core::PolarityRelation& r) {
  using K = Core::PolarityRelation::Kind;
  switch (r.kind()) {
  case K::NegPolarity:
  case K::AddPolarity:
  case K::FunctionPolarity: return arr(tPol(), arr(tPol(), tPol()));
  case K::QuantifierPolarity: return arr(arr(tPol(), tPol()), arr(tPol(), tPol()));
  case K::IfPolarity: return arr(tPol(), arr(tPol(), arr(tPol(), arr(tPol(), tPol()))));
  default: return arr(tPol(), arr(tPol(), arr(tPol(), tPol())));
  }
}

} // namespace

Syntax::Expr<Expr::DeBruijn::Ix, PolarityBuiltin> typePolarityBuiltin(const Syntax::Provenance& p,
                                                                      const PolarityBuiltin& b) {
  D type;
  // The indices follow the order of alternatives in RelationBuiltin: constructor, function,
  // polarity value, relation. Reordering that variant would silently change which typing is
  // chosen.
  switch (b.value.index()) {
  case 0: type = typeOfConstructor(std::get<0>(b.value)); break;
  case 1: type = typeOfFunction(std::get<1>(b.value)); break;
  // Every polarity value, quantified or not, has the same type.
  case 2: type = tPol(); break;
  default: type = typeOfRelation(std::get<3>(b.value)); break;
  }
  return DSL::fromDSL(p, type);
}

} // namespace Torvane::Backend::Queries::Error::Polarity::Type

namespace Torvane::Backend::Queries::Error::Polarity::Core {

// The entry point that BuiltinInterface calls for this system; it only forwards to
// typePolarityBuiltin.
Syntax::Expr<Expr::DeBruijn::Ix, PolarityBuiltin> PolaritySystem::typeBuiltin(const Syntax::Provenance& p,
                                                                              const PolarityBuiltin& b) {
  return Torvane::Backend::Queries::Error::Polarity::Type::typePolarityBuiltin(p, b);
}

} // namespace Torvane::Backend::Queries::Error::Polarity::Core
