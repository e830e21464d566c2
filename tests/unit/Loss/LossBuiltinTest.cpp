// The loss builtins, the logics' records and the instance tables built from
// them.
#include <gtest/gtest.h>

#include "Torvane/Backend/LossFunction/Logics.hpp"
#include "Torvane/Backend/LossFunction/TypeSystem/Core.hpp"
#include "Torvane/Backend/LossFunction/TypeSystem/InstanceBuiltins.hpp"
#include "Torvane/Backend/LossFunction/TypeSystem/Type.hpp"
#include "Torvane/Prelude/Exception.hpp"

namespace {

using namespace Torvane::Backend::LossFunction;
using TypeSystem::Core::LossBuiltin;
using TypeSystem::Core::LossTypeClass;
using TypeSystem::Core::LossTypeClassOp;
using Torvane::Backend::Prelude::DifferentiableLogicID;
using BI = Torvane::Expr::BuiltinInterface::BuiltinInterface<LossBuiltin>;
namespace Core = TypeSystem::Core;

// Each case is checked by two routes, the text from showLossBuiltin and the name that
// convertBuiltin gives, so the printed form and the converted expression cannot drift apart. An
// argument adds inner parentheses: NotTC stands bare, LBoolTC with false becomes (LBoolTC False).
TEST(LossBuiltin, ShownForms) {
  const std::vector<std::pair<LossBuiltin, std::string>> cases = {
      {Core::LossTC(LossTypeClass::IsBoolType()), "LossTC IsBoolType"},
      {Core::LossTC(LossTypeClass::HasBoolLiteral(true)), "LossTC (HasBoolLiteral True)"},
      {Core::LossTCOp(LossTypeClassOp::LBoolTC(false)), "LossTCOp (LBoolTC False)"},
      {Core::LossTCOp(LossTypeClassOp::NotTC()), "LossTCOp NotTC"},
      {Core::LossTCOp(LossTypeClassOp::RatOrderTC(Torvane::Syntax::OrderOp::Le)), "LossTCOp (RatOrderTC Le)"},
      {Core::LossTCOp(LossTypeClassOp::QuantTC(Torvane::Syntax::Quantifier::Exists)), "LossTCOp (QuantTC Exists)"},
      {Core::NatInDomainConstraint(), "NatInDomainConstraint"},
  };
  for (const auto& [b, text] : cases) {
    EXPECT_EQ(Core::showLossBuiltin(b), text);
    // Classes and operations print as the free name of their shown form.
    const auto e = BI::convertBuiltin<Torvane::Expr::DeBruijn::Ix>(Torvane::Syntax::Provenance{}, b);
    // This must be fatal, since the next two lines dereference the result. A failure here ends the
    // whole test, so later cases are not tried.
    ASSERT_TRUE(e.asFreeVar()) << text;
    EXPECT_EQ(e.asFreeVar()->identifier.name, text);
    EXPECT_EQ(e.asFreeVar()->identifier.module, Torvane::Syntax::Module::StdLib);
  }
  // The second argument decides the outer parentheses: 11 adds them, while the calls above omit it
  // and get none. The inner pair around HasRatEq Eq is there either way.
  EXPECT_EQ(Core::showLossBuiltin(Core::LossTC(LossTypeClass::HasRatEq(Torvane::Syntax::EqualityOp::Eq)), 11),
            "(LossTC (HasRatEq Eq))");
}

TEST(LossBuiltin, EqualityOrderingAndInterfaces) {
  const auto tc = [](LossTypeClass c) { return Core::LossTC(c); };
  EXPECT_NE(tc(LossTypeClass::HasBoolLiteral(true)), tc(LossTypeClass::HasBoolLiteral(false)));
  EXPECT_NE(tc(LossTypeClass::HasNot()), Core::LossTCOp(LossTypeClassOp::NotTC()));
  // These three lines form one chain: IsBoolType, HasBoolLiteral false, HasBoolLiteral true,
  // HasNot. The class is compared first and its argument only breaks ties, so changing false to
  // true never moves a literal past HasNot.
  EXPECT_LT(tc(LossTypeClass::IsBoolType()), tc(LossTypeClass::HasBoolLiteral(false)));
  EXPECT_LT(tc(LossTypeClass::HasBoolLiteral(false)), tc(LossTypeClass::HasBoolLiteral(true)));
  EXPECT_LT(tc(LossTypeClass::HasBoolLiteral(true)), tc(LossTypeClass::HasNot()));
  // Across different kinds of builtin the kind decides, whatever is inside: constructors come
  // before functions, and below, classes before operations.
  EXPECT_LT(Core::BuiltinConstructorL(Torvane::Syntax::BuiltinConstructor::LUnit()),
            Core::BuiltinFunctionL(Torvane::Syntax::BuiltinFunction::Not()));
  EXPECT_LT(tc(LossTypeClass::ValidPropertyBaseType()), Core::LossTCOp(LossTypeClassOp::LBoolTC(false)));
  EXPECT_FALSE(BI::isTypeClassOp(tc(LossTypeClass::HasNot())));
  EXPECT_TRUE(BI::isTypeClassOp(Core::LossTCOp(LossTypeClassOp::NotTC())));
  EXPECT_FALSE(BI::isCoercion(Core::BuiltinFunctionL(
      Torvane::Syntax::BuiltinFunction::FromNat(Torvane::Syntax::FromNatDomain::FromNatToRat))));
  // The lookups yield nothing for a class operation, even one named like an ordinary builtin:
  // NotTC is not taken for the function Not, nor LBoolTC for a constructor.
  EXPECT_FALSE(BI::getBuiltinFunction(Core::LossTCOp(LossTypeClassOp::NotTC())));
  EXPECT_FALSE(BI::getBuiltinConstructor(Core::LossTCOp(LossTypeClassOp::LBoolTC(true))));
  // The two values are built separately, so the hash has to depend on content. Equal values must
  // hash alike to work as keys of an unordered container.
  EXPECT_EQ(std::hash<LossBuiltin>()(tc(LossTypeClass::HasAnd())), std::hash<LossBuiltin>()(tc(LossTypeClass::HasAnd())));
}

TEST(LossLogics, RecordsAndTables) {
  // The number is the expected count of keys in the logic's table. DL2Loss has 15 because it has
  // no entry for HasNot, so the loop also uses 16 to mean that negation is present.
  const std::vector<std::pair<DifferentiableLogicID, std::size_t>> logics = {
      {DifferentiableLogicID::TorvaneLoss, 16}, {DifferentiableLogicID::DL2Loss, 15},
      {DifferentiableLogicID::GodelLoss, 16},   {DifferentiableLogicID::LukasiewiczLoss, 16},
      {DifferentiableLogicID::ProductLoss, 16}, {DifferentiableLogicID::YagerLoss, 16}};
  for (const auto& [id, keys] : logics) {
    const auto& logic = Logics::implementationOf(id);
    EXPECT_EQ(logic.logicID, id);
    const auto table = TypeSystem::InstanceBuiltins::lossBuiltinInstances(logic);
    EXPECT_EQ(table.size(), keys);
    EXPECT_EQ(table.count(Core::LossTC(LossTypeClass::HasNot())), keys == 16 ? 1u : 0u);
    // These sizes count the candidates under one key and are the same for all six logics.
    EXPECT_EQ(table.at(Core::LossTC(LossTypeClass::HasAnd())).size(), 4u);
    EXPECT_EQ(table.at(Core::LossTC(LossTypeClass::IsBoolType())).size(), 2u);
    EXPECT_EQ(table.at(Core::LossTC(LossTypeClass::HasRatOrder(Torvane::Syntax::OrderOp::Lt))).size(), 1u);
  }
  // A logic without a record raises an error instead of returning an empty record.
  EXPECT_THROW(Logics::implementationOf(DifferentiableLogicID::STLLoss), Torvane::Prelude::DeveloperError);
}

// Newest candidate first: the logic's own instance before the standard one.
TEST(LossLogics, CandidateOrder) {
  // The table is kept in a local because negation and truth below are references into it.
  const auto table = TypeSystem::InstanceBuiltins::lossBuiltinInstances(Logics::godelTranslation());
  const auto& negation = table.at(Core::LossTC(LossTypeClass::HasNot()));
  // The size is asserted first because indexing past the end would be undefined.
  ASSERT_EQ(negation.size(), 2u);
  EXPECT_TRUE(negation[0].candidateSolution.asLam());
  ASSERT_TRUE(negation[1].candidateSolution.asBuiltin());
  EXPECT_EQ(negation[1].candidateSolution.asBuiltin()->builtin, Core::BuiltinFunctionL(Torvane::Syntax::BuiltinFunction::Not()));
  const auto& truth = table.at(Core::LossTC(LossTypeClass::HasBoolLiteral(true)));
  ASSERT_EQ(truth.size(), 2u);
  ASSERT_TRUE(truth[1].candidateSolution.asBuiltin());
  EXPECT_EQ(truth[1].candidateSolution.asBuiltin()->builtin,
            Core::BuiltinConstructorL(Torvane::Syntax::BuiltinConstructor::LBool(true)));
}

// The instance binder of a quantifier is irrelevant, that of a connective
// relevant; each operation takes its implicit types first.
TEST(LossTypes, InstanceBinders) {
  // Steps through the given number of implicit binders, then returns the relevance of the instance
  // binder behind them. The count must be exact: one too few leaves an implicit binder where the
  // instance one is expected. The checks are EXPECT because a fatal assertion cannot be used in a
  // function that returns a value.
  const auto instanceBinder = [](const LossTypeClassOp& op, int implicits) {
    auto t = TypeSystem::Type::typeLossBuiltin(Torvane::Syntax::Provenance{}, Core::LossTCOp(op));
    for (int k = 0; k < implicits; ++k) {
      EXPECT_TRUE(t.asPi() && t.asPi()->binder.visibility.isImplicit());
      t = t.asPi()->body;
    }
    EXPECT_TRUE(t.asPi() && t.asPi()->binder.visibility.isInstance());
    return t.asPi()->binder.relevance;
  };
  EXPECT_EQ(instanceBinder(LossTypeClassOp::QuantTC(Torvane::Syntax::Quantifier::Forall), 2),
            Torvane::Syntax::Relevance::Irrelevant);
  // For these three the count is the number of operands plus one: 3 for AndTC, 2 for NotTC, 1 for
  // a literal.
  EXPECT_EQ(instanceBinder(LossTypeClassOp::AndTC(), 3), Torvane::Syntax::Relevance::Relevant);
  EXPECT_EQ(instanceBinder(LossTypeClassOp::NotTC(), 2), Torvane::Syntax::Relevance::Relevant);
  EXPECT_EQ(instanceBinder(LossTypeClassOp::LBoolTC(true), 1), Torvane::Syntax::Relevance::Relevant);
}

} // namespace
