// Gaussian and Fourier–Motzkin elimination, their reconstruction, and the
// recorded steps' forms.
#include <gtest/gtest.h>

#include "Torvane/Backend/Queries/FourierMotzkinElimination.hpp"
#include "Torvane/Backend/Queries/GaussianElimination.hpp"
#include "Torvane/Prelude/Logging.hpp"

using namespace Torvane::Backend::Queries;
namespace Verify = Torvane::Verify;
using LinearExpr::MixedAssertion;
using LinearExpr::MixedExpr;
using LinearExpr::Relation;
using Torvane::Prelude::LoggingLevel;
using Variable::Constant;
using Variable::MixedVariable;
using Variable::UserVariable;

namespace {

// A user variable without dimensions whose reduced and unreduced names are the same.
MixedVariable var(const std::string& n) { return UserVariable{n, {}, n}; }
const MixedVariable x = var("x"), y = var("y"), z = var("z");

// Builds a linear expression from its terms and a constant: terms {x, 1}, {y, 1} with -3 mean x +
// y - 3. An equation is read as "expression = 0". A variable listed twice keeps its last
// coefficient; the two are not added.
MixedExpr expr(std::vector<std::pair<MixedVariable, mpq_class>> terms, mpq_class k = 0) {
  MixedExpr e{{}, {}, Constant{k}};
  for (auto& [v, c] : terms) e.coefficients.insert_or_assign(v, c);
  return e;
}
// As an input assertion this means e <= 0, so a limit x <= 10 is written as x - 10. In a recorded
// bound the same type holds the limit itself, with the solved variable left out.
MixedAssertion le(MixedExpr e) { return {Relation::LessThanOrEqualTo, std::move(e)}; }
MixedAssertion lt(MixedExpr e) { return {Relation::LessThan, std::move(e)}; }

template <class F>
auto withLogs(F&& f) {
  // Runs at the most detailed level so that the step records are kept, and returns the result
  // together with the messages.
  return Torvane::Prelude::runDelayedLogger(LoggingLevel::MaxDetail, std::forward<F>(f));
}
std::string allText(const std::vector<Torvane::Prelude::Message>& ms) {
  std::string s;
  for (const auto& m : ms) s += m.textOf + "\n";
  return s;
}

// Solves x + y = 3 and x - y = 1. The first equation serves as pivot for y; adding it to the
// second gives 2x - 4 = 0, which is scaled to x - 2 = 0.
TEST(Gaussian, WorkedExample) {
  auto [r, logs] = withLogs([](auto& logger) {
    return GaussianElimination::gaussianElimination(logger, {x, y}, {expr({{x, 1}, {y, 1}}, -3), expr({{x, 1}, {y, -1}}, -1)});
  });
  ASSERT_EQ(r.solutions.size(), 2u);
  // A solution keeps its own variable with coefficient 1 and is read as "= 0". The variable solved
  // last stands first, so working through the list in order gives x = 2 before the entry for y,
  // which mentions x, needs it.
  EXPECT_EQ(r.solutions[0], std::make_pair(x, expr({{x, 1}}, -2)));
  EXPECT_EQ(r.solutions[1], std::make_pair(y, expr({{x, 1}, {y, 1}}, -3)));
  EXPECT_TRUE(r.remaining.empty());
  // Positions refer to the list of equations as passed in, counted from 0.
  EXPECT_EQ(r.usedPositions, (std::set<std::int64_t>{0, 1}));
  std::string text = allText(logs);
  EXPECT_NE(text.find("Starting Gaussian elimination of user variables"), std::string::npos);
  // y is solved (and logged) first.
  EXPECT_LT(text.find("After solving for 'y':"), text.find("After solving for 'x':"));
  EXPECT_NE(text.find("Solutions: [(x, x + -2.0), (y, x + y + -3.0)]"), std::string::npos);
  // The line about unused equations is only logged when some are left over.
  EXPECT_EQ(text.find("Unused:"), std::string::npos);
}

TEST(Gaussian, TableOfSmallSystems) {
  struct Case {
    const char* name;
    std::vector<MixedVariable> vars;
    std::vector<MixedExpr> eqs;
    std::vector<std::pair<MixedVariable, MixedExpr>> solutions;
    std::vector<MixedExpr> remaining;
    std::set<std::int64_t> used;
  };
  // Worth tracing: with 3x + y and x, the pivot is scaled to x + y/3 and subtracting it from x
  // leaves -y/3. With x listed twice, x + 1 loses its x to the pivot and stays behind as the
  // constant 1; the second listing finds nothing to solve, and the impossible 1 = 0 is handed
  // back, not reported. Scaling -2x/3 + y by -3/2 gives x - 3y/2 exactly, which rationals allow
  // and floating point would not.
  std::vector<Case> cases{
      {"no variables", {}, {expr({{x, 1}}), expr({{y, 1}})}, {}, {expr({{x, 1}}), expr({{y, 1}})}, {}},
      {"no equations", {x, y}, {}, {}, {}, {}},
      {"first mention is the pivot", {x}, {expr({{x, 3}, {y, 1}}), expr({{x, 1}})}, {{x, expr({{x, 1}, {y, mpq_class(1, 3)}})}},
       {expr({{y, mpq_class(-1, 3)}})}, {0}},
      {"zero entry is no pivot", {x}, {scaleExpr(mpq_class(0), expr({{x, 1}})), expr({{x, 2}}, 1)},
       {{x, expr({{x, 1}}, mpq_class(1, 2))}}, {scaleExpr(mpq_class(0), expr({{x, 1}}))}, {1}},
      {"unmentioned variable", {z, x}, {expr({{x, 1}}, -1)}, {{x, expr({{x, 1}}, -1)}}, {}, {0}},
      {"variable listed twice", {x, x}, {expr({{x, 1}}), expr({{x, 1}}, 1)}, {{x, expr({{x, 1}})}}, {expr({}, 1)}, {0}},
      {"exact pivot scale", {x}, {expr({{x, mpq_class(-2, 3)}, {y, 1}})}, {{x, expr({{x, 1}, {y, mpq_class(-3, 2)}})}}, {}, {0}},
      {"order kept around the pivot", {y}, {expr({{x, 1}}), expr({{y, 1}}), expr({{z, 1}, {y, 1}})},
       {{y, expr({{y, 1}})}}, {expr({{x, 1}}), expr({{z, 1}})}, {1}},
  };
  for (const auto& c : cases) {
    auto [r, logs] = withLogs([&](auto& logger) { return GaussianElimination::gaussianElimination(logger, c.vars, c.eqs); });
    EXPECT_EQ(r.solutions, c.solutions) << c.name;
    EXPECT_EQ(r.remaining, c.remaining) << c.name;
    EXPECT_EQ(r.usedPositions, c.used) << c.name;
    std::string text = allText(logs);
    // Counts the log records. There is one for each listed variable, also for one without a pivot:
    // {z, x} gives two records though only x gets a solution.
    std::size_t afters = 0;
    for (std::size_t p = text.find("After solving for"); p != std::string::npos; p = text.find("After solving for", p + 1)) ++afters;
    EXPECT_EQ(afters, c.vars.size()) << c.name;
    EXPECT_EQ(text.find("Unused:") != std::string::npos, !c.remaining.empty()) << c.name;
  }
}

TEST(Gaussian, Reconstruction) {
  // Here the expression is the value itself, 2y + z + 1, without the solved variable in it.
  Verify::Core::GaussianVariableSolution s{expr({{y, 2}, {z, 1}}, 1)};
  // With y = 3 and z = -1 the value is 2 * 3 - 1 + 1 = 6.
  EXPECT_EQ(std::get<Constant>(GaussianElimination::reconstructGaussianVariableValue({{y, {3}}, {z, {-1}}}, s)), (Constant{6}));
  // When variables have no value the result is a variable instead of a number: y, the first of the
  // two missing ones.
  EXPECT_EQ(std::get<MixedVariable>(GaussianElimination::reconstructGaussianVariableValue({}, s)), y);
}

TEST(FourierMotzkin, WorkedExample) {
  // As bounds on x these say x <= y and 1/2 < x; the third, y <= 5, does not mention x. Dividing
  // by a negative coefficient turns -2x + 1 < 0 into a lower bound.
  std::vector<MixedAssertion> in{le(expr({{x, 1}, {y, -1}})), lt(expr({{x, -2}}, 1)), le(expr({{y, 1}}, -5))};
  auto [r, logs] = withLogs([&](auto& logger) { return FourierMotzkinElimination::fourierMotzkinElimination(logger, {x}, in); });
  // Lower minus upper bound gives 1/2 - y < 0. It is strict because one of the two was, and it
  // stands in front of the untouched assertion.
  EXPECT_EQ(r.remaining, (std::vector<MixedAssertion>{lt(expr({{y, -1}}, mpq_class(1, 2))), le(expr({{y, 1}}, -5))}));
  ASSERT_EQ(r.solutions.size(), 1u);
  const auto& bounds = r.solutions[0].second;
  EXPECT_EQ(bounds.lowerBounds, (std::vector<MixedAssertion>{lt(expr({}, mpq_class(1, 2)))}));
  EXPECT_EQ(bounds.upperBounds, (std::vector<MixedAssertion>{le(expr({{y, 1}}))}));
  auto value = FourierMotzkinElimination::reconstructFourierMotzkinVariableValue({{y, {3}}}, bounds);
  // With y = 3 the variable lies between 1/2 and 3, and the midpoint is 7/4.
  EXPECT_EQ(std::get<FourierMotzkinElimination::FourierMotzkinValue>(value).value, (Constant{mpq_class(7, 4)}));
  std::string text = allText(logs);
  // The record sits one call depth inside the pass bracket.
  EXPECT_NE(text.find(" After iteration 1 solving for x:\n   LHS inequalities:-x + 0.5 < 0.0\n   RHS inequalities:x - y <= 0.0\n"
                      "   New inequalities:-y + 0.5 < 0.0\n"),
            std::string::npos)
      << text;
}

TEST(FourierMotzkin, CombinationOrderRelationsAndOrder) {
  // Three lower and two upper bounds of x, plus one untouched assertion.
  std::vector<MixedAssertion> in{lt(expr({{x, -1}}, 1)),  le(expr({{x, 1}}, -10)), le(expr({{x, -1}}, 2)),
                                 le(expr({{z, 1}})),       {Relation::Equal, expr({{x, -1}}, 3)},
                                 {Relation::Equal, expr({{x, 1}}, -9)}};
  auto [r, logs] = withLogs([&](auto& logger) { return FourierMotzkinElimination::fourierMotzkinElimination(logger, {x}, in); });
  std::vector<Relation> rels;
  std::vector<mpq_class> ks;
  // Collects relation and constant separately; x has cancelled out, so these two describe each
  // combination in full.
  for (const auto& a : r.remaining) rels.push_back(a.assertionRel), ks.push_back(a.assertionExpr.constantValue[0]);
  // A pair is strict if either side is, so the two pairs of the strict bound 1 < x come first. An
  // equality counts as a bound on one side, chosen by the sign of x, and even two equalities
  // combine to <=.
  EXPECT_EQ(rels, (std::vector<Relation>{Relation::LessThan, Relation::LessThan, Relation::LessThanOrEqualTo,
                                         Relation::LessThanOrEqualTo, Relation::LessThanOrEqualTo,
                                         Relation::LessThanOrEqualTo, Relation::LessThanOrEqualTo}));
  // Each lower bound meets all the upper bounds before the next one does: 1 - 10, 1 - 9, 2 - 10, 2
  // - 9, 3 - 10, 3 - 9. The final 0 belongs to the assertion on z.
  EXPECT_EQ(ks, (std::vector<mpq_class>{-9, -8, -8, -7, -7, -6, 0}));

  // Variables go in ascending order; the first is logged as iteration 1 and comes last.
  auto [r2, logs2] = withLogs([&](auto& logger) {
    // The variables are passed as y, x, so the order of elimination cannot come from the order of
    // the argument.
    return FourierMotzkinElimination::fourierMotzkinElimination(logger, {y, x}, {le(expr({{x, 1}, {y, 1}})), le(expr({{y, -1}}))});
  });
  ASSERT_EQ(r2.solutions.size(), 2u);
  EXPECT_EQ(r2.solutions[1].first, x);
  EXPECT_EQ(r2.solutions[0].first, y);
  EXPECT_NE(allText(logs2).find("After iteration 1 solving for x"), std::string::npos);
  // Only upper bounds for x: they vanish; y then has only a lower bound.
  EXPECT_TRUE(r2.remaining.empty());
}

TEST(FourierMotzkin, OrderOverSeveralSteps) {
  // Each step puts its combinations in front of the assertions it did not
  // touch, which keep their order; the bounds of a variable come in the
  // order of the assertions at its step (a combination of an earlier step
  // before an original assertion).
  std::vector<MixedAssertion> in{le(expr({{x, 1}, {z, 1}})),  le(expr({{y, 1}}, -1)), le(expr({{x, -1}, {y, 1}})),
                                 le(expr({{z, 1}}, -5)),       le(expr({{y, -1}})),    le(expr({{x, -1}}, -2))};
  // The step for x leaves y + z, z - 2, y - 1, z - 5 and -y, in that order, and the step for y
  // works on this list.
  auto [r, logs] = withLogs([&](auto& logger) { return FourierMotzkinElimination::fourierMotzkinElimination(logger, {x, y}, in); });
  // x: (-x + y) + (x + z) and (-x - 2) + (x + z) in front of the rest;
  // y: -y with y + z, then with y - 1.
  EXPECT_EQ(r.remaining, (std::vector<MixedAssertion>{le(expr({{z, 1}})), le(expr({}, -1)), le(expr({{z, 1}}, -2)),
                                                      le(expr({{z, 1}}, -5))}));
  // The constant assertion -1 <= 0 that stays in the remainder above shows that combinations
  // without variables are kept too, even when they hold.
  ASSERT_EQ(r.solutions.size(), 2u);
  EXPECT_EQ(r.solutions[0].first, y);
  // The limit -z comes from the combination y + z <= 0 and so precedes 1, which comes from the
  // original y - 1 <= 0.
  EXPECT_EQ(r.solutions[0].second.upperBounds,
            (std::vector<MixedAssertion>{le(expr({{z, -1}})), le(expr({}, 1))}));
  EXPECT_EQ(r.solutions[1].second.lowerBounds,
            (std::vector<MixedAssertion>{le(expr({{y, 1}})), le(expr({}, -2))}));
}

TEST(FourierMotzkin, ReconstructionTable) {
  using FourierMotzkinElimination::FourierMotzkinValue;
  // The bounds given here are limits, not comparisons with zero: le(2) as a lower bound means 2 <=
  // x. Only y has a value, 1, so a bound with any other variable is missing one.
  auto pick = [](std::vector<MixedAssertion> lower, std::vector<MixedAssertion> upper) {
    return FourierMotzkinElimination::reconstructFourierMotzkinVariableValue({{y, {1}}}, {std::move(lower), std::move(upper)});
  };
  // Expects a number; should a missing variable come back instead, std::get throws and the test
  // fails.
  auto value = [&](auto r) { return std::get<FourierMotzkinValue>(r); };
  // Non-strict bounds that meet give the meeting point.
  auto meet = value(pick({le(expr({}, 2))}, {le(expr({}, 2))}));
  EXPECT_EQ(meet.value, (Constant{2}));
  EXPECT_FALSE(meet.onStrictBoundary);
  // A strict bound at the meeting point (2 <= x, then 2 < x, and x <= 2):
  // the boundary value with a warning, never a failure.
  auto strict = value(pick({le(expr({}, 2)), lt(expr({}, 2))}, {le(expr({}, 2))}));
  EXPECT_EQ(strict.value, (Constant{2}));
  // Among equal lower bounds the strict one counts, otherwise the first, non-strict 2 would hide
  // the second and the flag would stay unset.
  EXPECT_TRUE(strict.onStrictBoundary);
  // Crossed non-strict bounds: the midpoint.
  EXPECT_EQ(value(pick({le(expr({}, 4))}, {le(expr({}, 2))})).value, (Constant{3}));
  // A later, larger lower bound replaces a strict one with its own relation.
  auto later = value(pick({lt(expr({}, 1)), le(expr({}, 2))}, {le(expr({}, 2))}));
  // The larger bound 2 <= x takes over together with its own relation. Keeping the strictness of 1
  // < x would wrongly put the value on a strict boundary.
  EXPECT_FALSE(later.onStrictBoundary);
  // One side only, strict or not; no side at all.
  EXPECT_EQ(value(pick({lt(expr({{y, 1}}))}, {})).value, (Constant{2}));
  // With one side only, a non-strict limit is itself the value, here -3. The strict limit above, y
  // = 1, gives 2, one step beyond it. Without any bounds the next check gets 0.
  EXPECT_EQ(value(pick({}, {le(expr({}, -3))})).value, (Constant{-3}));
  EXPECT_EQ(value(pick({}, {})).value, (Constant{0}));
  // A variable missing from a lower bound is reported before one of an upper bound.
  auto missing = pick({le(expr({{z, 1}}))}, {le(expr({{x, 1}}))});
  // Both bounds lack a variable, z below and x above, so the answer shows which side is looked at
  // first.
  EXPECT_EQ(std::get<MixedVariable>(missing), z);
}

TEST(NormalisationSteps, FormsAndJson) {
  using namespace Verify::Core;
  using Torvane::Prelude::parseJson;
  // One step of each kind, in a fixed order that the indexes below rely on.
  std::vector<VariableNormalisationStep> steps{
      EliminateViaGaussian{x, {expr({{y, 1}}, -2)}},
      EliminateViaFourierMotzkin{y, {{lt(expr({}, mpq_class(1, 2)))}, {}}},
      Reduce{MixedVariable(UserVariable{"v", {2}, "v"})},
      Introduce{MixedVariable(Variable::NetworkVariable{"f", 0, {2}, Torvane::Prelude::InputOrOutput::Input, std::nullopt})}};
  // The printed form shows the equation of a Gaussian step but only the variable of a
  // Fourier–Motzkin step, and its names lack the "Via" of the JSON tags.
  EXPECT_EQ(Torvane::Prelude::layoutAsText(prettyVariableNormalisationSteps({steps[0], steps[1]})),
            "[EliminateGaussian[ x = y + -2.0 ], EliminateFourierMotzkin[ y ]]");
  EXPECT_EQ(Torvane::Prelude::layoutAsText(prettyVariableNormalisationStep(steps[3])), "Introduce[ f₀[input] ]");
  EXPECT_EQ(Torvane::Prelude::layoutAsText(prettyVariableNormalisationSteps({})), "[]");
  // The record inside the constructor is parenthesised as well, since it is an argument in turn.
  EXPECT_EQ(showVariableNormalisationStep(steps[2]).inArgument(),
            "(Reduce (UserVar (UserVariable {userVarName = \"v\", userVarDimensions = [2], unreducedUserVarName = \"v\"})))");
  EXPECT_EQ(showFourierMotzkinVariableSolution({}).str(), "FMSolution {lowerBounds = [], upperBounds = []}");

  // Goes through printed text and the parser, not just through the JSON value, so the written form
  // must be readable as well.
  auto back = variableNormalisationStepsFromJson(parseJson(encodePrettyJson(variableNormalisationStepsToJson(steps))));
  // Fatal, because the checks below index the four steps.
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(std::get<EliminateViaGaussian>(back[0]).solution.solutionEquality(), expr({{y, 1}}, -2));
  EXPECT_EQ(std::get<EliminateViaFourierMotzkin>(back[1]).solution.lowerBounds.size(), 1u);
  // The index test guards the std::get on the original step. If it did not hold, the fallback x
  // would differ from the expected v and the check would fail.
  EXPECT_EQ(std::get<Reduce>(back[2]).variable, steps[2].index() == 2 ? std::get<Reduce>(steps[2]).variable : x);
  EXPECT_EQ(std::get<Introduce>(back[3]).variable, std::get<Introduce>(steps[3]).variable);

  // Returns the message of a decoding failure, or a fixed text if decoding succeeds; the checks
  // look for fragments, so the rest of the wording may change.
  auto failure = [](const std::string& text) -> std::string {
    try {
      variableNormalisationStepFromJson(parseJson(text));
    } catch (const Torvane::Prelude::JsonDecodeError& e) {
      return e.what();
    }
    return "no failure";
  };
  const std::string xJson = R"({"tag":"UserVar","contents":{"userVarName":"x","userVarDimensions":[],"unreducedUserVarName":"x"}})";
  // This tag is the name used in the printed form, not a JSON tag, so the message has to list the
  // accepted ones.
  EXPECT_NE(failure(R"({"tag":"EliminateGaussian","contents":[]})").find(
                R"(["EliminateViaGaussian","EliminateViaFourierMotzkin","Reduce","Introduce"])"),
            std::string::npos);
  // The contents are a pair of variable and solution, so a list with the variable alone is too
  // short.
  EXPECT_NE(failure(R"({"tag":"EliminateViaGaussian","contents":[)" + xJson + "]}")
                .find("VariableNormalisationStep(EliminateViaGaussian) failed, expected Array of length 2"),
            std::string::npos);
  // The pair is in the wrong order. The failure is located at element 0, where the variable is
  // expected.
  EXPECT_NE(failure(R"({"tag":"EliminateViaFourierMotzkin","contents":[{"lowerBounds":[],"upperBounds":[]},)" + xJson + "]}")
                .find("$.contents[0]"),
            std::string::npos);
  // A Reduce step holds the variable directly, so wrapping it in an array is a failure at the
  // contents.
  EXPECT_NE(failure(R"({"tag":"Reduce","contents":[)" + xJson + "]}").find("$.contents"), std::string::npos);
  // Both lists of bounds must be present: a side without bounds is written as an empty list, not
  // left out.
  EXPECT_NE(failure(R"({"tag":"EliminateViaFourierMotzkin","contents":[)" + xJson + R"(,{"lowerBounds":[]}]})")
                .find("FourierMotzkinVariableSolution(FMSolution) failed, key \"upperBounds\""),
            std::string::npos);
  // Unknown members are ignored, and an Introduce step takes a user variable as well as the
  // network variable used above.
  EXPECT_EQ(failure(R"({"tag":"Introduce","extra":0,"contents":)" + xJson + "}"), "no failure");
}

} // namespace
