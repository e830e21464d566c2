// The values of the diagnostic typing systems: provenances never
// distinguish them (equality, hashing, ordering, printing), their printed
// forms, and the types the builtins get.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Torvane/Backend/Queries/Error/Linearity.hpp"
#include "Torvane/Backend/Queries/Error/Linearity/Type.hpp"
#include "Torvane/Backend/Queries/Error/Polarity.hpp"
#include "Torvane/Backend/Queries/Error/Polarity/Type.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Prelude/Doc.hpp"

namespace {

using namespace Torvane;
namespace Lin = Backend::Queries::Error::Linearity::Core;
namespace Pol = Backend::Queries::Error::Polarity::Core;
using Syntax::Quantifier;

// Spans columns 1 to 2 of the given line, so two calls with different lines give provenances that
// really differ. The equality tests below rely on that.
Syntax::Provenance prov(std::int32_t line) { return Syntax::mkProvenance({line, 1}, {line, 2}); }

// Prints a type without surrounding binders: the context handed to the printer is a fresh one, and
// names such as l1 come from binders inside the expression itself.
template <class B>
std::string text(const Syntax::Expr<Expr::DeBruijn::Ix, B>& e) {
  // Flattening before layout keeps long types on one line, so the expected strings hold no line
  // breaks.
  return Prelude::layoutAsText(Prelude::flatten(
      Compile::Print::prettyExternal(Compile::Prelude::WithContext(e, Compile::Prelude::Contexts::NamedBoundCtx()))));
}

TEST(LinearityValues, ProvenancesNeverDistinguish) {
  const Lin::LinearityProvenance x{Lin::QuantifiedVariableProvenance{prov(1), "x"}};
  const Lin::LinearityProvenance net{Lin::NetworkOutputProvenance{prov(2), "f"}};
  // Wraps x twice, first as an output of g and then as an input of h, so a and b below differ in
  // the depth of their provenance as well as in its positions.
  const Lin::LinearityProvenance nested = Lin::mkLinFunctionProvenance(
      prov(3), Lin::mkLinFunctionProvenance(prov(4), x, Syntax::FunctionPosition::FunctionOutput("g")),
      Syntax::FunctionPosition::FunctionInput("h", 0));
  const Lin::LinearityBuiltin a = Lin::linearityBuiltin(Lin::mkLinear(x));
  const Lin::LinearityBuiltin b = Lin::linearityBuiltin(Lin::mkLinear(nested));
  EXPECT_TRUE(a == b);
  // Equal values must hash alike, or a hashed container could hold both a and b as separate keys.
  EXPECT_EQ(std::hash<Lin::LinearityBuiltin>()(a), std::hash<Lin::LinearityBuiltin>()(b));
  EXPECT_TRUE((a <=> b) == 0);
  const Lin::Linearity product1 = Lin::mkNonLinear(Lin::LinearTimesLinear{prov(1), x, net});
  // Swaps the operands as well as the line, so equality here rests on the kind of non-linearity, a
  // product, and not on which side x or net stands.
  const Lin::Linearity product2 = Lin::mkNonLinear(Lin::LinearTimesLinear{prov(9), net, x});
  const Lin::Linearity division = Lin::mkNonLinear(Lin::DivideByLinear{prov(1), x});
  EXPECT_TRUE(product1 == product2);
  EXPECT_FALSE(product1 == division);
  // Two non-linearities of different kinds: each is at most the other, so
  // the three-way comparison says less both ways.
  EXPECT_TRUE(Lin::compareLinearity(product1, division) < 0);
  // Swapping the arguments does not flip the sign, so this comparison is not a total order over
  // non-linear values.
  EXPECT_TRUE(Lin::compareLinearity(division, product1) < 0);
  // Differing provenances alone still compare as equal, which shows that the result above comes
  // from the differing kinds.
  EXPECT_TRUE(Lin::compareLinearity(Lin::mkLinear(net), Lin::mkLinear(x)) == 0);
  // A function position is part of the relation's value, unlike a provenance: the same name g as
  // output and as input gives two different relations.
  EXPECT_FALSE(Lin::LinearityRelation::FunctionLinearity(Syntax::FunctionPosition::FunctionOutput("g")) ==
               Lin::LinearityRelation::FunctionLinearity(Syntax::FunctionPosition::FunctionInput("g", 0)));
}

TEST(LinearityValues, PrintedShownAndConvertedForms) {
  const Lin::LinearityProvenance x{Lin::QuantifiedVariableProvenance{prov(1), "x"}};
  const Lin::LinearityBuiltin power = Lin::linearityBuiltin(Lin::mkNonLinear(Lin::PowLinearExponent{prov(1), x}));
  EXPECT_EQ(Prelude::layoutAsText(prettyRelationBuiltin(power)), "NonLinear[ ?^X ]");
  // Provenances show as empty text but keep their separators. The two fields of PowLinearExponent
  // leave two blanks before the bracket, and the one field of Linear below leaves one.
  EXPECT_EQ(showRelationBuiltin(power), "Linearity (NonLinear (PowLinearExponent  ))");
  EXPECT_EQ(showRelationBuiltin(Lin::linearityBuiltin(Lin::mkLinear(x))), "Linearity (Linear )");
  using I = Expr::BuiltinInterface::BuiltinInterface<Lin::LinearityBuiltin>;
  // Conversion yields a free variable in the StdLib module whose name is the pretty-printed text,
  // so changing that text also changes the identifier expected here.
  const auto converted = I::convertBuiltin<Expr::DeBruijn::Ix>(prov(5), power);
  // Stops the test on null, because the next line dereferences the pointer.
  ASSERT_TRUE(converted.asFreeVar());
  EXPECT_EQ(converted.asFreeVar()->identifier, (Syntax::Identifier{Syntax::Module::StdLib, "NonLinear[ ?^X ]"}));
  EXPECT_FALSE(I::isCoercion(Lin::LinearityBuiltin{Syntax::BuiltinFunction::FromRat(Syntax::FromRatDomain::FromRatToRat)}));
  EXPECT_FALSE(I::getBuiltinFunction(power));
}

TEST(LinearityValues, TypesOfBuiltins) {
  using Lin::LinearityBuiltin;
  auto type = [](LinearityBuiltin b) { return text(Backend::Queries::Error::Linearity::Type::typeLinearityBuiltin({}, b)); };
  EXPECT_EQ(type(LinearityBuiltin{Syntax::BuiltinConstructor::LVec(0)}), "Constant");
  // The maximum is threaded through the elements: Constant and l2 give l2_max, then l2_max and l1
  // give l1_max, the type of the vector. With no elements the starting Constant is left, as in the
  // case above.
  EXPECT_EQ(type(LinearityBuiltin{Syntax::BuiltinConstructor::LVec(2)}),
            "forallT {l2} {l2_max} . {{@0 MaxLinearity Constant l2 l2_max}} -> l2 -> "
            "forallT {l1} {l1_max} . {{@0 MaxLinearity l2_max l1 l1_max}} -> l1 -> l1_max");
  // Two of the binders print under the same name l, so this text cannot show which of them an
  // occurrence refers to.
  EXPECT_EQ(type(LinearityBuiltin{Syntax::BuiltinFunction::If()}),
            "forallT {l1} {l2} {l3} {l} {l} . {{@0 MaxLinearity l1 l l}} -> {{@0 MaxLinearity l2 l3 l}} -> "
            "l1 -> l2 -> l3 -> l");
  // Optimise gets no type here; asking for one is a developer error.
  EXPECT_THROW(type(LinearityBuiltin{Syntax::BuiltinFunction::Optimise(true)}), Prelude::DeveloperError);
}

TEST(PolarityValues, ProvenancesNeverDistinguishAndPrintedForms) {
  const Pol::PolarityProvenancePtr a = Pol::share(Pol::QuantifierProvenance{prov(1)});
  // The same quantifier reached through a negation, to set against the direct one in a.
  const Pol::PolarityProvenancePtr b = Pol::share(Pol::NegateProvenance{prov(2), Pol::share(Pol::QuantifierProvenance{prov(3)})});
  const Pol::PolarityBuiltin x = Pol::polarityBuiltin(Pol::mkQuantified(Quantifier::Forall, a));
  const Pol::PolarityBuiltin y = Pol::polarityBuiltin(Pol::mkQuantified(Quantifier::Forall, b));
  EXPECT_TRUE(x == y);
  EXPECT_EQ(std::hash<Pol::PolarityBuiltin>()(x), std::hash<Pol::PolarityBuiltin>()(y));
  // The quantifier itself does count: the provenance a is shared and only Forall and Exists
  // differ.
  EXPECT_FALSE(x == Pol::polarityBuiltin(Pol::mkQuantified(Quantifier::Exists, a)));
  EXPECT_TRUE(Pol::mkMixedSequential(Quantifier::Forall, prov(1), a) == Pol::mkMixedSequential(Quantifier::Forall, prov(2), b));
  EXPECT_EQ(showRelationBuiltin(Pol::polarityBuiltin(Pol::mkQuantified(Quantifier::Exists, a))),
            "Polarity (Quantified Exists )");
  // The pretty form uses the keyword forall, while the shown form above uses the constructor name
  // Exists.
  EXPECT_EQ(Prelude::layoutAsText(prettyRelationBuiltin(x)), "Quantified forall");
  EXPECT_EQ(Prelude::layoutAsText(Pol::prettyPolarityRelation(Pol::PolarityRelation::EqPolarity(Syntax::EqualityOp::Neq))),
            "EqPolarity !=");
  auto type = [](Pol::PolarityBuiltin b) { return text(Backend::Queries::Error::Polarity::Type::typePolarityBuiltin({}, b)); };
  EXPECT_EQ(type(Pol::PolarityBuiltin{Syntax::BuiltinFunction::Not()}),
            "forallT {p1} {p2} . {{@0 NegPolarity p1 p2}} -> p1 -> p2");
  // Multiplication over rationals has no polarity variables or constraints: both arguments and the
  // result are fixed as Unquantified.
  EXPECT_EQ(type(Pol::PolarityBuiltin{Syntax::BuiltinFunction::Mul(Syntax::MulDomain::MulRat)}),
            "Unquantified -> Unquantified -> Unquantified");
}

} // namespace
