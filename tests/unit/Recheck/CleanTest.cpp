// Clean-up of higher-order tensor code: type synonyms and higher-order
// functions are inlined at their later uses and removed; and hoisting of
// inferable parameters.
#include "Fixtures.hpp"
#include "Torvane/Backend/Tensors/Clean.hpp"
#include "Torvane/Compile/Monomorphisation.hpp"

namespace RecheckTest {
namespace {

using Backend::Tensors::Clean::cleanUpHigherOrderStuff;
using V = Syntax::Visibility;

IxProg clean(const IxProg& prog) {
  Prelude::SilentBackend backend;
  Prelude::Logger logger(backend, Prelude::NoDetail);
  return cleanUpHigherOrderStuff<Builtin>(logger, prog);
}

struct CleanCase {
  const char* name;
  const char* spec;
  const char* expected;
};

const CleanCase cleanCases[] = {
    // Nothing to inline: function-type binders lose their names and lambdas
    // applied where they are written are reduced.
    {"plainProgramKeepsItsDeclarations",
     "double : (x : Rat) -> Rat\n"
     "double x = (\\(y : Rat) -> y + y) x\n\n"
     "@property\n"
     "p : Bool\n"
     "p = double 1 >= 0\n",
     "double : Rat -> Rat\n"
     "double x = x + x\n\n"
     "@property\n"
     "p : Bool\n"
     "p = double 1 >= 0"},
    {"typeSynonymExpandedInLaterTypes",
     "type Pair = Vector Rat 2\n\n"
     "@postulate\n"
     "origin : Pair\n\n"
     "swap : Pair -> Pair\n"
     "swap v = [v ! 1, v ! 0]\n",
     "@postulate\n"
     "origin : Vector Rat 2\n\n"
     "swap : Vector Rat 2 -> Vector Rat 2\n"
     "swap v = [v ! 1, v ! 0]"},
    // A higher-order function is inlined with its arguments substituted;
    // lambdas left over by a partial application stay.
    {"higherOrderFunctionInlined",
     "applyTwice : Rat -> (Rat -> Rat) -> Rat\n"
     "applyTwice x g = g (g x)\n\n"
     "k : Rat\n"
     "k = applyTwice 3 (\\y -> y * 2)\n\n"
     "h : Rat -> (Rat -> Rat) -> Rat\n"
     "h = applyTwice\n\n"
     "m : Rat\n"
     "m = let twiceFromOne = applyTwice 1 in twiceFromOne (\\y -> y)\n",
     "k : Rat\n"
     "k = (\\y -> y * 2) ((\\y -> y * 2) 3)\n\n"
     "m : Rat\n"
     "m = let twiceFromOne = (\\g -> g (g 1)) in twiceFromOne \\y -> y"},
    // Returning a function, or taking a list of functions, is not higher
    // order here.
    {"functionsReturningFunctionsStay",
     "adder : Rat -> Rat -> Rat\n"
     "adder x = \\y -> x + y\n\n"
     "count : List (Rat -> Rat) -> Nat\n"
     "count fs = 0\n",
     "adder : Rat -> Rat -> Rat\n"
     "adder x y = x + y\n\n"
     "count : List (Rat -> Rat) -> Nat\n"
     "count fs = 0"},
    {"abstractDeclarationsStay",
     "@parameter\n"
     "eps : Rat\n\n"
     "@dataset\n"
     "points : Vector Rat 4\n\n"
     "@postulate\n"
     "oracle : Rat -> Bool\n",
     "@parameter\n"
     "eps : Rat\n\n"
     "@dataset\n"
     "points : Vector Rat 4\n\n"
     "@postulate\n"
     "oracle : Rat -> Bool"},
};

class CleanTable : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanTable, PrintedProgramAfterThePass) {
  EXPECT_EQ(friendly(clean(checkSpec(GetParam().spec))), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Programs, CleanTable, ::testing::ValuesIn(cleanCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A synonym applied to a variable bound in the declaration is normalised
// with that binder in scope: the variable stays itself.
TEST(Clean, SynonymUnderABinderKeepsItsVariable) {
  const IxProg out = clean(checkSpec("type MyVec n = Vector Rat n\n\n"
                                     "f : (n : Nat) -> MyVec n -> Rat\n"
                                     "f n xs = 0\n\n"
                                     "g : forallT {m} . MyVec m -> MyVec m\n"
                                     "g xs = xs\n"));
  EXPECT_EQ(names(out), (std::vector<std::string>{"f", "g"}));
  EXPECT_EQ(verboseLine(Syntax::typeOf(out.decls[0])), "Nat -> Vector Rat @0 𝓲0 -> Rat");
  EXPECT_EQ(verboseLine(Syntax::typeOf(out.decls[1])), "{_ : Nat} -> Vector Rat @0 𝓲0 -> Vector Rat @0 𝓲1");
}

// ---- Hoisting -------------------------------------------------------------

std::vector<std::string> hoisted(const char* spec) {
  return names(Compile::Monomorphisation::hoistInferableParameters(checkSpec(spec)));
}

TEST(HoistInferableParameters, InferableParametersMoveToTheFrontInReverse) {
  EXPECT_EQ(hoisted("@parameter\nk : Nat\n\n@network\nnet : Vector Rat 2 -> Vector Rat 1\n\n@dataset\nd : Vector Rat k\n\n"
                    "f : Rat\nf = 1\n"),
            (std::vector<std::string>{"k", "net", "d", "f"}));
  EXPECT_EQ(hoisted("f : Nat\nf = 1\n\n"
                    "@parameter(infer=True)\na : Nat\n\n"
                    "g : Nat\ng = 2\n\n"
                    "@parameter(infer=True)\nb : Nat\n\n"
                    "@parameter\nc0 : Nat\n\n"
                    "@parameter(infer=True)\nc : Nat\n\n"
                    "h : Nat\nh = 3\n"),
            (std::vector<std::string>{"c", "b", "a", "f", "g", "c0", "h"}));
}

} // namespace
} // namespace RecheckTest
