// Input/output constraints: the declared types of a function's explicit
// inputs and of its output are replaced by fresh meta-variables, each tied
// to the declared type by an instance constraint on the typing system's
// relation for that position. Run here with the standard typing system's
// checker and a stand-in relation.
#include "Fixtures.hpp"
#include "Torvane/Compile/Type/Monad.hpp"
#include "Torvane/Compile/Type/Subsystem/InputOutputInsertion.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard.hpp"

namespace RecheckTest {
namespace {

using StdB = Compile::Type::Subsystem::Standard::StandardTypingBuiltin;
using StdExpr = Syntax::Expr<Ix, StdB>;
using StdDecl = Syntax::Decl<Ix, StdB>;
using Syntax::FunctionPosition;
using V = Syntax::Visibility;

namespace Standard = Compile::Type::Subsystem::Standard;

StdExpr std(const IxExpr& e) { return Standard::toTypingBuiltins(e); }

class InputOutputInsertion : public ::testing::Test {
protected:
  Prelude::SilentBackend backend;
  Prelude::Logger logger{backend, Prelude::NoDetail};
  Compile::Type::Monad::Class::TypeChecker<StdB> tc{logger, Compile::Type::Monad::Class::TypingDeclCtx<StdB>{},
                                                    Compile::Type::Monad::Class::InstanceCandidates<StdB>{}};
  std::vector<FunctionPosition> positions;

  StdDecl insert(const IxDecl& d) {
    const Compile::Type::Subsystem::InputOutputInsertion::ConstraintBuilder<StdB> builder = [&](const FunctionPosition& p) {
      positions.push_back(p);
      return Standard::StandardBuiltin(Builtin(Syntax::TypeClass::HasAdd()));
    };
    return Compile::Type::Subsystem::InputOutputInsertion::addFunctionAuxiliaryInputOutputConstraints<StdB>(
        tc, builder, Standard::toTypingBuiltins(d));
  }
  // The goals of the instance constraints, in the order they were made.
  std::vector<std::string> goals() {
    std::vector<std::string> out;
    for (const auto& c : Compile::Type::Monad::Class::getActiveInstanceConstraints(tc)) {
      EXPECT_EQ(c.objectIn.instanceRelevance, Syntax::Relevance::Irrelevant);
      out.push_back(verboseLine(c.objectIn.instanceOrigin.checkedInstanceType));
    }
    return out;
  }
};

// f : A -> {n} -> B -> C with A, B, C not meta-variables. (Each constraint
// also makes the meta-variable of its solution: ?1, ?3, ?5.)
TEST_F(InputOutputInsertion, EachExplicitInputAndTheOutputGetAMetaAndAConstraint) {
  const IxExpr type = pi("a", V::Explicit(), natType(),
                         pi("n", V::Implicit(), natType(), pi("b", V::Explicit(), boolType(), builtin(Builtin(Syntax::BuiltinType::Rat)))));
  const StdDecl out = insert(fun("f", type, natLit(0)));
  EXPECT_EQ(verboseLine(Syntax::typeOf(out)), "(a : ?0) -> {n : Nat} -> (b : ?2) -> ?4");
  EXPECT_EQ(positions, (std::vector<FunctionPosition>{FunctionPosition::FunctionInput("f", 0), FunctionPosition::FunctionInput("f", 1),
                                                      FunctionPosition::FunctionOutput("f")}));
  // Inputs: relation new declared; the output: relation declared new.
  EXPECT_EQ(goals(), (std::vector<std::string>{"HasAdd ?0 Nat", "HasAdd ?2 Bool", "HasAdd Rat ?4"}));
  EXPECT_EQ(*Syntax::bodyOf(out), std(natLit(0)));
}

TEST_F(InputOutputInsertion, AConstantGetsOnlyAnOutputConstraint) {
  const StdDecl out = insert(fun("c", natType(), natLit(0)));
  EXPECT_EQ(verboseLine(Syntax::typeOf(out)), "?0");
  EXPECT_EQ(positions, (std::vector<FunctionPosition>{FunctionPosition::FunctionOutput("c")}));
  EXPECT_EQ(goals(), (std::vector<std::string>{"HasAdd Nat ?0"}));
}

// Inputs declared with the same meta-variable share the new one; the
// output, even with that meta-variable, gets its own.
TEST_F(InputOutputInsertion, InputsWithTheSameMetaShareTheirNewMeta) {
  const IxExpr m = IxExpr::Meta({}, Syntax::MetaID{7});
  const IxExpr type = pi("x", V::Explicit(), m, pi("y", V::Explicit(), m, m));
  const StdDecl out = insert(fun("g", type, natLit(0)));
  EXPECT_EQ(verboseLine(Syntax::typeOf(out)), "(x : ?0) -> (y : ?0) -> ?3");
  EXPECT_EQ(goals(), (std::vector<std::string>{"HasAdd ?0 ?7", "HasAdd ?0 ?7", "HasAdd ?7 ?3"}));
}

TEST_F(InputOutputInsertion, AbstractDeclarationsAndSynonymsAreUnchanged) {
  const IxDecl network = Syntax::DefAbstract<IxExpr>{{}, Syntax::Identifier{Syntax::Module::User, "net"},
                                                     Syntax::DefAbstractSort::NetworkDef(), natType()};
  const IxDecl synonym = fun("T", pi("n", V::Explicit(), natType(), type0()), lam("n", V::Explicit(), natType(), natType()));
  EXPECT_EQ(insert(network), Standard::toTypingBuiltins(network));
  EXPECT_EQ(insert(synonym), Standard::toTypingBuiltins(synonym));
  EXPECT_TRUE(positions.empty());
  EXPECT_TRUE(goals().empty());
}

} // namespace
} // namespace RecheckTest
