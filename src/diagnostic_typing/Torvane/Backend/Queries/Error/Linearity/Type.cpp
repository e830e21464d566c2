/*
 * Builds the type of one linearity builtin as a DSL term and converts it to an expression placed
 * at the given provenance. typeLinearityBuiltin picks the helper by which variant alternative the
 * builtin holds. An operator's type quantifies over the linearities of its arguments and its
 * result, and demands a relation between them as an instance argument. The result linearity is
 * therefore not computed here: it stays a variable that solving the relation has to determine.
 */
#include "Torvane/Backend/Queries/Error/Linearity/Type.hpp"

#include <string>

#include "Torvane/Compile/Type/Subsystem/Standard/Type.hpp"

namespace Torvane::Backend::Queries::Error::Linearity::Type {

namespace {

using namespace Core::toolkit;
using Core::LinearityBuiltin;
using Expr::DSL::DSLExpr;
using Syntax::BuiltinConstructor;
using Syntax::BuiltinFunction;
namespace DSL = Expr::DSL;

using D = DSLExpr<LinearityBuiltin>;

D arr(D a, D b) { return DSL::arrow<LinearityBuiltin>(std::move(a), std::move(b)); }
D inst(D c, D body) { return DSL::instArrowIrrel<LinearityBuiltin>(std::move(c), std::move(body)); }
template <class F>
D implicitLin(const std::string& name, F f) {
  return DSL::forAll<LinearityBuiltin>(name, tLin(), std::move(f));
}

// {l1 l2 l3 : Type} -> {{R l1 l2 l3}} -> l1 -> l2 -> l3
template <class R>
D binaryOperator(R relation) {
  // The relation's third argument is also the result type. For Add this gives {l1 l2 l3} -> {{max
  // l1 l2 l3}} -> l1 -> l2 -> l3.
  return forAllLinearityTriples([relation](D l1, D l2, D l3) { return inst(relation(l1, l2, l3), arr(l1, arr(l2, l3))); });
}
D maxOperator() { return binaryOperator(&maxLinearity); }

// {l : Type} -> l -> l
D passThrough() {
  return forAllLinearities([](D l) { return arr(l, l); });
}

// The elements of a vector literal from the last to the first, the
// greatest linearity so far carried along, starting from Constant.
D vectorLiteral(D acc, std::int64_t i) {
  // For i = 2 starting from Constant the type is {l2} -> {l2_max} -> {{max Constant l2 l2_max}} ->
  // l2 -> {l1} -> {l1_max} -> {{max l2_max l1 l1_max}} -> l1 -> l1_max. The last maximum is the
  // literal's own linearity.
  if (i == 0) return acc;
  const std::string name = "l" + std::to_string(i);
  return implicitLin(name, [acc, i, name](D li) {
    return implicitLin(name + "_max", [acc, i, li](D liMax) {
      return inst(maxLinearity(acc, li, liMax), arr(li, vectorLiteral(liMax, i - 1)));
    });
  });
}

D typeOfConstructor(const BuiltinConstructor& c) {
  using K = BuiltinConstructor::Kind;
  switch (c.kind()) {
  case K::Cons: return maxOperator();
  // An empty literal is plainly Constant. The guard also keeps out negative lengths, which would
  // step past the stop at i == 0 in vectorLiteral.
  case K::LVec: return c.intValue() <= 0 ? constant() : vectorLiteral(constant(), c.intValue());
  default: return constant();
  }
}

D typeOfFunction(const BuiltinFunction& f) {
  using K = BuiltinFunction::Kind;
  switch (f.kind()) {
  case K::Not:
  case K::Neg: return passThrough();
  case K::And:
  case K::Or:
  case K::Implies:
  case K::Add:
  case K::Sub:
  case K::MinRat:
  case K::MaxRat:
  case K::Equals:
  case K::Order: return maxOperator();
  case K::Mul: return binaryOperator(&mulLinearity);
  case K::Div: return binaryOperator(&divLinearity);
  case K::PowRat: return binaryOperator(&powLinearity);
  case K::Quantifier: {
    const Syntax::Quantifier q = f.quantifier();
    // Here fn stands for the type of the whole quantified body, a function, and is handed to the
    // relation unsplit.
    return implicitLin("f", [q](D fn) {
      return implicitLin("A", [q, fn](D a) { return inst(quantLinearity(q, fn, a), arr(fn, a)); });
    });
  }
  case K::If:
    return forAllLinearityTriples([](D l1, D l2, D l3) {
      // Both binders are called l, but the body uses the DSL values lA and lB, so they stay
      // distinct.
      return implicitLin("l", [l1, l2, l3](D lA) {
        return implicitLin("l", [l1, l2, l3, lA](D lB) {
          // The inner constraint makes lA the maximum of the two branches l2 and l3; the outer one
          // makes the result lB the maximum of the condition l1 and lA.
          return inst(maxLinearity(l1, lA, lB), inst(maxLinearity(l2, l3, lA), arr(l1, arr(l2, arr(l3, lB)))));
        });
      });
    });
  case K::FromNat:
  case K::FromRat:
  case K::Indices: return arr(constant(), constant());
  case K::At:
    // A vector has one linearity for all its elements, so a lookup returns it unchanged; the index
    // must be Constant.
    return forAllLinearities([](D l) { return arr(l, arr(constant(), l)); });
  case K::Fold:
    return forAllLinearityTriples([](D l1, D l2, D l3) {
      // l1 serves both as the element and as the container, l2 is the starting value and l3 the
      // result.
      return inst(maxLinearity(l1, l2, l3), arr(arr(l1, arr(l2, l3)), arr(l2, arr(l1, l3))));
    });
  case K::MapList:
  case K::MapVector:
    return implicitLin("l", [](D lA) { return implicitLin("l", [lA](D lB) { return arr(arr(lA, lB), arr(lA, lB)); }); });
  case K::ZipWithVector:
    return forAllLinearityTriples([](D l1, D l2, D l3) {
      return inst(maxLinearity(l1, l2, l3), arr(arr(l1, arr(l2, l3)), arr(l1, arr(l2, l3))));
    });
  case K::Ann: return Compile::Type::Subsystem::Standard::Type::typeOfAnn<LinearityBuiltin>();
  case K::Optimise: break;
  }
  Syntax::developerError(Torvane::Prelude::Doc("Should not be linearity typing") + " " +
                         Syntax::prettyBuiltinDoc(Syntax::Builtin(f)));
}

D typeOfRelation(const Core::LinearityRelation& r) {
  using K = Core::LinearityRelation::Kind;
  switch (r.kind()) {
  // Must agree in argument count with the relation's uses above: two for functions and
  // quantifiers, three otherwise.
  case K::FunctionLinearity: return arr(tLin(), arr(tLin(), tLin()));
  case K::QuantifierLinearity: return arr(arr(tLin(), tLin()), arr(tLin(), tLin()));
  default: return arr(tLin(), arr(tLin(), arr(tLin(), tLin())));
  }
}

} // namespace

Syntax::Expr<Expr::DeBruijn::Ix, LinearityBuiltin> typeLinearityBuiltin(const Syntax::Provenance& p,
                                                                        const LinearityBuiltin& b) {
  D type;
  // Goes by position in the variant, so the order of its alternatives matters: constructor,
  // function, linearity, relation.
  switch (b.value.index()) {
  case 0: type = typeOfConstructor(std::get<0>(b.value)); break;
  case 1: type = typeOfFunction(std::get<1>(b.value)); break;
  case 2: type = tLin(); break;
  default: type = typeOfRelation(std::get<3>(b.value)); break;
  }
  return DSL::fromDSL(p, type);
}

} // namespace Torvane::Backend::Queries::Error::Linearity::Type

namespace Torvane::Backend::Queries::Error::Linearity::Core {

Syntax::Expr<Expr::DeBruijn::Ix, LinearityBuiltin> LinearitySystem::typeBuiltin(const Syntax::Provenance& p,
                                                                                const LinearityBuiltin& b) {
  return Torvane::Backend::Queries::Error::Linearity::Type::typeLinearityBuiltin(p, b);
}

} // namespace Torvane::Backend::Queries::Error::Linearity::Core
