// Elimination of user variables from one query, and a property check on
// random small systems: every solution of the reduced query, with the user
// variables rebuilt from the recorded steps, satisfies the original
// assertions exactly.
#include <gtest/gtest.h>

#include <random>

#include "Torvane/Backend/Queries/FourierMotzkinElimination.hpp"
#include "Torvane/Backend/Queries/UserVariableElimination.hpp"
#include "Torvane/Expr/Normalised.hpp"

using namespace Torvane::Backend::Queries;
using namespace Torvane::Backend::Queries::UserVariableElimination;
using LinearExpr::MixedExpr;
using LinearExpr::Relation;
using Torvane::Prelude::InputOrOutput;
using Variable::Constant;
namespace Core = Torvane::Verify::Core;

namespace {

const Torvane::Compile::Error::DeclProvenance property{{Torvane::Syntax::Module::User, "p"}, {}};
UserVariable user(const std::string& n) { return UserVariable{n, {}, n}; }
NetworkVariable input(std::int64_t i) { return NetworkVariable{"f", 0, {}, InputOrOutput::Input, i}; }

MixedExpr expr(std::vector<std::pair<MixedVariable, mpq_class>> terms, mpq_class k = 0) {
  MixedExpr e{{}, {}, Constant{k}};
  for (auto& [v, c] : terms) e.coefficients.insert_or_assign(v, c);
  return e;
}

template <class F>
auto withLogs(F&& f) {
  return Torvane::Prelude::runDelayedLogger(Torvane::Prelude::LoggingLevel::MaxDetail, std::forward<F>(f));
}

bool holds(const MixedAssertion& a, const std::map<MixedVariable, Constant>& values) {
  auto r = LinearExpr::evaluateExpr(a.assertionExpr, values);
  if (!std::holds_alternative<Constant>(r)) return false;
  return LinearExpr::constantSatisfies(a.assertionRel, std::get<Constant>(r));
}

// Undoes the steps from the last to the first, starting from the network values.
std::map<MixedVariable, Constant> rebuild(const std::vector<Core::VariableNormalisationStep>& steps,
                                          std::map<MixedVariable, Constant> known) {
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    if (const auto* g = std::get_if<Core::EliminateViaGaussian>(&*it)) {
      auto r = LinearExpr::evaluateExpr(g->solution.solutionEquality, known);
      EXPECT_TRUE(std::holds_alternative<Constant>(r));
      if (auto* c = std::get_if<Constant>(&r)) known[g->variable] = *c;
    } else if (const auto* f = std::get_if<Core::EliminateViaFourierMotzkin>(&*it)) {
      auto r = FourierMotzkinElimination::reconstructFourierMotzkinVariableValue(known, f->solution);
      EXPECT_TRUE((std::holds_alternative<FourierMotzkinElimination::FourierMotzkinValue>(r)));
      if (auto* v = std::get_if<FourierMotzkinElimination::FourierMotzkinValue>(&r)) {
        EXPECT_FALSE(v->onStrictBoundary);
        known[f->variable] = v->value;
      }
    }
  }
  return known;
}

TEST(UserVariableElimination, StepOrderAndReconstruction) {
  const MixedVariable x = user("x"), y = user("y"), z = user("z"), n = input(0);
  // y = x + 1, z = y + 1, x <= n, n - 5 <= 0... and x >= 0.
  std::vector<MixedAssertion> query{{Relation::Equal, expr({{y, 1}, {x, -1}}, -1)},
                                    {Relation::Equal, expr({{z, 1}, {y, -1}}, -1)},
                                    {Relation::LessThanOrEqualTo, expr({{x, 1}, {n, -1}})},
                                    {Relation::LessThanOrEqualTo, expr({{x, -1}})},
                                    {Relation::LessThanOrEqualTo, expr({{n, 1}}, -5)}};
  auto [outcome, logs] = withLogs([&](auto& logger) {
    return eliminateUserVariablesInQuery(logger, property, {user("x"), user("y"), user("z")}, {input(0)}, query,
                                         {Core::Reduce{MixedVariable(user("v"))}});
  });
  const auto& q = std::get<EliminatedQuery>(outcome);
  ASSERT_EQ(q.steps.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<Core::Reduce>(q.steps[0]));
  EXPECT_EQ(std::get<Core::EliminateViaGaussian>(q.steps[1]).variable, z);
  EXPECT_EQ(std::get<Core::EliminateViaGaussian>(q.steps[2]).variable, y);
  EXPECT_EQ(std::get<Core::EliminateViaFourierMotzkin>(q.steps[3]).variable, x);
  bool warned = false;
  for (const auto& m : logs)
    if (m.severityOf == Torvane::Prelude::Severity::Warning) warned = true;
  EXPECT_TRUE(warned);
  // With n = 3, x lies between 0 and 3: the midpoint 3/2, then y and z follow.
  auto values = rebuild(q.steps, {{n, {3}}});
  EXPECT_EQ(values[x], (Constant{mpq_class(3, 2)}));
  EXPECT_EQ(values[z], (Constant{mpq_class(7, 2)}));
  for (const auto& a : query) EXPECT_TRUE(holds(a, values));
}

TEST(UserVariableElimination, SolvedByEqualitiesAndTrivialQueries) {
  const MixedVariable x = user("x"), n = input(0);
  auto run = [&](std::vector<MixedAssertion> query) {
    return withLogs([&](auto& logger) {
      return eliminateUserVariablesInQuery(logger, property, {user("x")}, {input(0)}, query, {});
    });
  };
  auto [solved, logs] = run({{Relation::Equal, expr({{x, 2}, {n, -1}})}, {Relation::LessThan, expr({{x, 1}}, -1)}});
  const auto& q = std::get<EliminatedQuery>(solved);
  ASSERT_EQ(q.steps.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<Core::EliminateViaGaussian>(q.steps[0]));
  for (const auto& m : logs) EXPECT_NE(m.severityOf, Torvane::Prelude::Severity::Warning);
  ASSERT_EQ(q.problem.assertions.size(), 1u);
  EXPECT_EQ(q.problem.assertions[0].assertionExpr.coefficients.at(input(0)), mpq_class(1, 2));

  // x = 1 and x = 2: the left-over equation becomes the false constant 1 = 0.
  EXPECT_EQ(std::get<bool>(run({{Relation::Equal, expr({{x, 1}}, -1)}, {Relation::Equal, expr({{x, 1}}, -2)}}).result), false);
  // x = 1 alone: nothing is left to ask.
  EXPECT_EQ(std::get<bool>(run({{Relation::Equal, expr({{x, 1}}, -1)}}).result), true);
}

TEST(UserVariableElimination, RandomSystemsRebuildExactly) {
  std::mt19937 rng(20261216);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int queries = 0;
  for (int round = 0; round < 400; ++round) {
    const int nu = pick(1, 4), nn = pick(1, 3), m = pick(1, 7);
    std::vector<UserVariable> users;
    std::vector<NetworkVariable> nets;
    std::vector<MixedVariable> all;
    for (int i = 0; i < nu; ++i) users.push_back(user("u" + std::to_string(i))), all.emplace_back(users.back());
    for (int i = 0; i < nn; ++i) nets.push_back(input(i)), all.emplace_back(nets.back());
    // A point that every assertion holds at.
    std::map<MixedVariable, Constant> point;
    for (const auto& v : all) point[v] = Constant{mpq_class(pick(-6, 6), pick(1, 3))};
    std::vector<MixedAssertion> query;
    for (int k = 0; k < m; ++k) {
      MixedExpr e{{}, {}, Constant{0}};
      mpq_class s = 0;
      for (const auto& v : all)
        if (pick(0, 2) != 0) {
          // Non-zero, as in assertions built from comparisons (sums drop zero entries).
          mpq_class c(pick(1, 3) * (pick(0, 1) ? 1 : -1), pick(1, 2));
          e.coefficients.insert_or_assign(v, c);
          s += c * point[v][0];
        }
      Relation rel = static_cast<Relation>(pick(0, 2));
      mpq_class slack = rel == Relation::Equal ? mpq_class(0)
                        : rel == Relation::LessThan ? mpq_class(pick(1, 4), 2)
                                                    : mpq_class(pick(0, 2));
      e.constantValue[0] = -s - slack;
      query.push_back(MixedAssertion{rel, std::move(e)});
    }
    auto [outcome, logs] = withLogs([&](auto& logger) {
      return eliminateUserVariablesInQuery(logger, property, users, nets, query, {});
    });
    if (const bool* decided = std::get_if<bool>(&outcome)) {
      EXPECT_TRUE(*decided) << "a satisfiable query was decided false in round " << round;
      continue;
    }
    ++queries;
    const auto& q = std::get<EliminatedQuery>(outcome);
    std::map<MixedVariable, Constant> networkValues;
    for (const auto& n : nets) networkValues[n] = point[n];
    for (const auto& a : q.problem.assertions) {
      MixedAssertion back = LinearExpr::mapAssertionVariables<MixedVariable>([](const NetworkVariable& n) { return MixedVariable(n); }, a);
      EXPECT_TRUE(holds(back, networkValues)) << "round " << round;
    }
    auto values = rebuild(q.steps, networkValues);
    for (const auto& a : query)
      EXPECT_TRUE(holds(a, values)) << "round " << round << ": " << Torvane::Prelude::layoutAsText(LinearExpr::prettyAssertion(a));
  }
  EXPECT_GT(queries, 100);
}

} // namespace

namespace {

TEST(UserVariableElimination, SolvedVectorVariableValue) {
  using Torvane::Syntax::Builtin;
  const UserVariable x{"x", {2}, "x"}, y{"y", {2}, "y"}, z{"z", {2}, "z"};
  // Variable list innermost first: z has level 2, y level 1, x level 0.
  const std::vector<MixedVariable> vars{z, y, x};
  // The row of z from x = y + z: z − x + y = 0.
  MixedExpr row{{2}, {{MixedVariable(x), -1}, {MixedVariable(y), 1}, {MixedVariable(z), 1}}, {0, 0}};
  ASSERT_TRUE(hasUnitCoefficients(z, row));
  Variable::Value v = solvedVariableValue(z, vars, row);
  // (0 − y) + x: the outer node adds x (level 0) to the difference of the zero vector and y (level 1).
  const auto* outer = v.asFreeVar();
  ASSERT_NE(outer, nullptr);
  ASSERT_EQ(outer->spine.size(), 7u);
  EXPECT_EQ(outer->spine[6].expr.asBoundVar()->level.value, 0);
  const auto* inner = outer->spine[5].expr.asFreeVar();
  ASSERT_NE(inner, nullptr);
  EXPECT_NE(inner->identifier, outer->identifier); // subtraction inside, addition outside
  EXPECT_EQ(inner->spine[6].expr.asBoundVar()->level.value, 1);
  EXPECT_EQ(inner->spine[3].relevance, Torvane::Syntax::Relevance::Irrelevant);

  // x == y + y: a coefficient 2 cannot be written with vector addition.
  MixedExpr doubled{{2}, {{MixedVariable(x), 1}, {MixedVariable(y), -2}}, {0, 0}};
  EXPECT_FALSE(hasUnitCoefficients(x, doubled));
  EXPECT_THROW(solvedVariableValue(x, vars, doubled), Torvane::Prelude::DeveloperError);
  // Scalars use the rational builtins.
  const UserVariable a{"a", {}, "a"}, b{"b", {}, "b"};
  Variable::Value s = solvedVariableValue(a, {a, b}, MixedExpr{{}, {{MixedVariable(a), 1}, {MixedVariable(b), -1}}, {3}});
  ASSERT_NE(s.asBuiltin(), nullptr);
  EXPECT_EQ(s.asBuiltin()->spine.size(), 2u);
}

} // namespace
