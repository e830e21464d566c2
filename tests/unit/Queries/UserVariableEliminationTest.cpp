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

// Passed to the elimination wherever a test has to name a property; no expectation reads it back.
const Torvane::Compile::Error::DeclProvenance property{{Torvane::Syntax::Module::User, "p"}, {}};
// Builds a scalar, since the dimension list is empty; the vector variables further down carry {2}
// there. Variables compare by value, so calling this twice with one name gives equal variables,
// and the tests rely on that when they look up steps and coefficients.
UserVariable user(const std::string& n) { return UserVariable{n, {}, n}; }
NetworkVariable input(std::int64_t i) { return NetworkVariable{"f", 0, {}, InputOrOutput::Input, i}; }

// Builds the left side of an assertion, which its relation then compares with zero. So x <= n is
// written as the terms x with 1 and n with -1, and y = x + 1 as y - x with k = -1.
MixedExpr expr(std::vector<std::pair<MixedVariable, mpq_class>> terms, mpq_class k = 0) {
  MixedExpr e{{}, {}, Constant{k}};
  // A variable listed twice keeps its last coefficient; the two are not added. Each term list must
  // therefore name a variable once.
  for (auto& [v, c] : terms) e.coefficients.insert_or_assign(v, c);
  return e;
}

// Runs f with a logger at the most detailed level and hands back f's result together with the
// collected messages, which callers unpack as a pair. Tests that search the log text need this
// level of detail.
template <class F>
auto withLogs(F&& f) {
  return Torvane::Prelude::runDelayedLogger(Torvane::Prelude::LoggingLevel::MaxDetail, std::forward<F>(f));
}

// Checks one assertion at a given point, in exact rationals. An expression that does not evaluate
// to a constant counts as not holding, so a variable left without a value shows up as a failed
// check.
bool holds(const MixedAssertion& a, const std::map<MixedVariable, Constant>& values) {
  auto r = LinearExpr::evaluateExpr(a.assertionExpr, values);
  if (!std::holds_alternative<Constant>(r)) return false;
  return LinearExpr::constantSatisfies(a.assertionRel, std::get<Constant>(r));
}

// Undoes the steps from the last to the first, starting from the network values.
std::map<MixedVariable, Constant> rebuild(const std::vector<Core::VariableNormalisationStep>& steps,
                                          std::map<MixedVariable, Constant> known) {
  // The solution of a step can mention variables that were eliminated after it, so those need
  // values first. With z = y + 1 eliminated before y = x + 1, going backwards finds y and only
  // then z. Steps of other kinds, such as Reduce, match neither branch and leave the values as
  // they are.
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    if (const auto* g = std::get_if<Core::EliminateViaGaussian>(&*it)) {
      // The equality solved for this variable is evaluated at the values found so far, which gives
      // the variable its one possible value.
      auto r = LinearExpr::evaluateExpr(g->solution.solutionEquality(), known);
      EXPECT_TRUE(std::holds_alternative<Constant>(r));
      // After a failed evaluation the variable stays unset and the loop goes on, so later steps
      // and checks that need it fail as well.
      if (auto* c = std::get_if<Constant>(&r)) known[g->variable] = *c;
    } else if (const auto* f = std::get_if<Core::EliminateViaFourierMotzkin>(&*it)) {
      // Inequalities leave a range, not one value, so the recorded bounds are evaluated at the
      // known values and a point is chosen between them.
      auto r = FourierMotzkinElimination::reconstructFourierMotzkinVariableValue(known, f->solution);
      EXPECT_TRUE((std::holds_alternative<FourierMotzkinElimination::FourierMotzkinValue>(r)));
      if (auto* v = std::get_if<FourierMotzkinElimination::FourierMotzkinValue>(&r)) {
        // A value lying on a strict bound would break the `<` assertion that the bound came from,
        // even though it satisfies the bound with equality.
        EXPECT_FALSE(v->onStrictBoundary);
        known[f->variable] = v->value;
      }
    }
  }
  return known;
}

// Covers a query that needs both methods: two equalities fix z and y, while x has only
// inequalities and has to go through Fourier-Motzkin.
TEST(UserVariableElimination, StepOrderAndReconstruction) {
  const MixedVariable x = user("x"), y = user("y"), z = user("z"), n = input(0);
  // y = x + 1, z = y + 1, x <= n, n - 5 <= 0... and x >= 0.
  std::vector<MixedAssertion> query{{Relation::Equal, expr({{y, 1}, {x, -1}}, -1)},
                                    {Relation::Equal, expr({{z, 1}, {y, -1}}, -1)},
                                    {Relation::LessThanOrEqualTo, expr({{x, 1}, {n, -1}})},
                                    {Relation::LessThanOrEqualTo, expr({{x, -1}})},
                                    {Relation::LessThanOrEqualTo, expr({{n, 1}}, -5)}};
  auto [outcome, logs] = withLogs([&](auto& logger) {
    // The last argument holds steps recorded earlier. The variable v appears in neither variable
    // list nor in the query, so its Reduce step merely marks where earlier steps end up in the
    // result.
    return eliminateUserVariablesInQuery(logger, property, {user("x"), user("y"), user("z")}, {input(0)}, query,
                                         {Core::Reduce{MixedVariable(user("v"))}});
  });
  const auto& q = outcome.payload();
  // One step passed in, two Gaussian and one Fourier-Motzkin. The order matters to rebuild, which
  // walks this list from the back.
  ASSERT_EQ(q.steps.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<Core::Reduce>(q.steps[0]));
  // Among the variables that equalities can solve, the later one in the list goes first: z before
  // y.
  EXPECT_EQ(std::get<Core::EliminateViaGaussian>(q.steps[1]).variable, z);
  EXPECT_EQ(std::get<Core::EliminateViaGaussian>(q.steps[2]).variable, y);
  EXPECT_EQ(std::get<Core::EliminateViaFourierMotzkin>(q.steps[3]).variable, x);
  bool warned = false;
  // Eliminating x by Fourier-Motzkin has to be reported as a warning; the next test checks that
  // none appears when equalities solve everything.
  for (const auto& m : logs)
    if (m.severityOf == Torvane::Prelude::Severity::Warning) warned = true;
  EXPECT_TRUE(warned);
  // With n = 3, x lies between 0 and 3: the midpoint 3/2, then y and z follow.
  auto values = rebuild(q.steps, {{n, {3}}});
  EXPECT_EQ(values[x], (Constant{mpq_class(3, 2)}));
  // From x = 3/2 follow y = 5/2 and z = 7/2.
  EXPECT_EQ(values[z], (Constant{mpq_class(7, 2)}));
  // Checks the assertions as first written, not the reduced ones, so a wrong solution in any step
  // would show here.
  for (const auto& a : query) EXPECT_TRUE(holds(a, values));
}

TEST(UserVariableElimination, SolvedByEqualitiesAndTrivialQueries) {
  const MixedVariable x = user("x"), n = input(0);
  // Eliminates the single user variable x, with one network input and no earlier steps. The query
  // goes in by value, so the runs do not affect one another.
  auto run = [&](std::vector<MixedAssertion> query) {
    return withLogs([&](auto& logger) {
      return eliminateUserVariablesInQuery(logger, property, {user("x")}, {input(0)}, query, {});
    });
  };
  // The equality 2x - n = 0 gives x = n/2, and putting that into x - 1 < 0 leaves n/2 - 1 < 0.
  auto [solved, logs] = run({{Relation::Equal, expr({{x, 2}, {n, -1}})}, {Relation::LessThan, expr({{x, 1}}, -1)}});
  const auto& q = solved.payload();
  ASSERT_EQ(q.steps.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<Core::EliminateViaGaussian>(q.steps[0]));
  for (const auto& m : logs) EXPECT_NE(m.severityOf, Torvane::Prelude::Severity::Warning);
  // The equality is used up by the solution; what remains is the inequality with x replaced.
  ASSERT_EQ(q.problem.assertions.size(), 1u);
  EXPECT_EQ(q.problem.assertions[0].assertionExpr.coefficients.at(input(0)), mpq_class(1, 2));

  // x = 1 and x = 2: the left-over equation becomes the false constant 1 = 0.
  EXPECT_EQ(run({{Relation::Equal, expr({{x, 1}}, -1)}, {Relation::Equal, expr({{x, 1}}, -2)}}).result.trivialValue(), false);
  // x = 1 alone: nothing is left to ask.
  EXPECT_EQ(run({{Relation::Equal, expr({{x, 1}}, -1)}}).result.trivialValue(), true);
}

// Each round builds assertions around a known solution, so the system is satisfiable by
// construction. That allows two checks: the reduced query must accept the network part of that
// solution, and values rebuilt from it must satisfy the original assertions.
TEST(UserVariableElimination, RandomSystemsRebuildExactly) {
  // A fixed seed makes the generator produce the same sequence on each run, so a failing round
  // number can be reproduced.
  std::mt19937 rng(20261216);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Counts the rounds that were not decided outright, for the check after the loop.
  int queries = 0;
  for (int round = 0; round < 400; ++round) {
    const int nu = pick(1, 4), nn = pick(1, 3), m = pick(1, 7);
    std::vector<UserVariable> users;
    std::vector<NetworkVariable> nets;
    std::vector<MixedVariable> all;
    // The list `all` takes the user variables first and the network variables after them; both the
    // point and the coefficients are drawn by walking it.
    for (int i = 0; i < nu; ++i) users.push_back(user("u" + std::to_string(i))), all.emplace_back(users.back());
    for (int i = 0; i < nn; ++i) nets.push_back(input(i)), all.emplace_back(nets.back());
    // A point that every assertion holds at.
    std::map<MixedVariable, Constant> point;
    for (const auto& v : all) point[v] = Constant{mpq_class(pick(-6, 6), pick(1, 3))};
    std::vector<MixedAssertion> query;
    for (int k = 0; k < m; ++k) {
      MixedExpr e{{}, {}, Constant{0}};
      mpq_class s = 0;
      // A variable is left out about one time in three. If all are left out, the assertion is just
      // the constant -slack against zero, which still holds.
      for (const auto& v : all)
        if (pick(0, 2) != 0) {
          // Non-zero, as in assertions built from comparisons (sums drop zero entries).
          mpq_class c(pick(1, 3) * (pick(0, 1) ? 1 : -1), pick(1, 2));
          e.coefficients.insert_or_assign(v, c);
          // Adds up the value of the terms at the chosen point, from which the constant is worked
          // out below.
          s += c * point[v][0];
        }
      // Relies on the values 0 to 2 all being relations, so that a random number can select one.
      Relation rel = static_cast<Relation>(pick(0, 2));
      // The slack is how far below zero the expression lies at the point. An equality allows none,
      // a strict inequality needs a positive amount, and `<=` may have zero, which also tests
      // points lying exactly on a bound.
      mpq_class slack = rel == Relation::Equal ? mpq_class(0)
                        : rel == Relation::LessThan ? mpq_class(pick(1, 4), 2)
                                                    : mpq_class(pick(0, 2));
      // With this constant the expression has the value -slack at the point. For s = 2 and slack
      // 1/2 the constant is -5/2, and 2 - 5/2 = -1/2 < 0.
      e.constantValue[0] = -s - slack;
      query.push_back(MixedAssertion{rel, std::move(e)});
    }
    auto [outcome, logs] = withLogs([&](auto& logger) {
      return eliminateUserVariablesInQuery(logger, property, users, nets, query, {});
    });
    // A decided outcome has no payload to rebuild from. As the point satisfies the system, true is
    // the one acceptable decision.
    if (outcome.isTrivial()) {
      EXPECT_TRUE(outcome.trivialValue()) << "a satisfiable query was decided false in round " << round;
      continue;
    }
    ++queries;
    const auto& q = outcome.payload();
    std::map<MixedVariable, Constant> networkValues;
    // Only the network part of the point is kept; the user values drawn with it are not handed to
    // rebuild.
    for (const auto& n : nets) networkValues[n] = point[n];
    for (const auto& a : q.problem.assertions) {
      // The reduced assertions are over network variables alone, so they are mapped back to mixed
      // variables before `holds` can evaluate them.
      MixedAssertion back = LinearExpr::mapAssertionVariables<MixedVariable>([](const NetworkVariable& n) { return MixedVariable(n); }, a);
      // A failure here means that elimination ruled out network values for which the user
      // variables do have a solution.
      EXPECT_TRUE(holds(back, networkValues)) << "round " << round;
    }
    // The rebuilt user values may differ from those in `point`, because Fourier-Motzkin picks its
    // own value within the bounds. They still have to satisfy each original assertion.
    auto values = rebuild(q.steps, networkValues);
    for (const auto& a : query)
      EXPECT_TRUE(holds(a, values)) << "round " << round << ": " << Torvane::Prelude::layoutAsText(LinearExpr::prettyAssertion(a));
  }
  // Keeps the test from passing emptily: if nearly all rounds were decided early, the checks on
  // rebuilt values would hardly run.
  EXPECT_GT(queries, 100);
}

} // namespace

namespace {

// Checks how a solved row is turned back into an expression, for vectors and for scalars. Solving
// z - x + y = 0 for z means negating the other terms, which gives x - y.
TEST(UserVariableElimination, SolvedVectorVariableValue) {
  using Torvane::Syntax::Builtin;
  const UserVariable x{"x", {2}, "x"}, y{"y", {2}, "y"}, z{"z", {2}, "z"};
  // Variable list innermost first: z has level 2, y level 1, x level 0.
  const std::vector<MixedVariable> vars{z, y, x};
  // The row of z from x = y + z: z − x + y = 0.
  MixedExpr row{{2}, {{MixedVariable(x), -1}, {MixedVariable(y), 1}, {MixedVariable(z), 1}}, {0, 0}};
  // Unit coefficients are the precondition for writing a vector solution; the doubled row below
  // shows what happens without them.
  ASSERT_TRUE(hasUnitCoefficients(z, row));
  Variable::Value v = solvedVariableValue(z, vars, row);
  // (0 − y) + x: the outer node adds x (level 0) to the difference of the zero vector and y (level 1).
  const auto* outer = v.asFreeVar();
  // The accessor gives null for a value of another kind, so the test stops here instead of reading
  // through a null pointer.
  ASSERT_NE(outer, nullptr);
  // Five leading arguments come before the two operands, which puts the operands at positions 5
  // and 6.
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
  // Solving x - 2y = 0 would need x = 2y. Callers are expected to ask hasUnitCoefficients first,
  // since this call throws.
  EXPECT_THROW(solvedVariableValue(x, vars, doubled), Torvane::Prelude::DeveloperError);
  // Scalars use the rational builtins.
  const UserVariable a{"a", {}, "a"}, b{"b", {}, "b"};
  // The row a - b + 3 = 0 gives a = b - 3.
  Variable::Value s = solvedVariableValue(a, {a, b}, MixedExpr{{}, {{MixedVariable(a), 1}, {MixedVariable(b), -1}}, {3}});
  ASSERT_NE(s.asBuiltin(), nullptr);
  // The scalar builtin takes just its two operands, without the five leading arguments of the
  // vector function.
  EXPECT_EQ(s.asBuiltin()->spine.size(), 2u);
}

} // namespace

#include "Torvane/Compile/Normalise/Literals.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"

namespace {

using Torvane::Expr::Boolean::BooleanExpr;
using Torvane::Expr::Boolean::BooleanExprKind;
using LinearExpr::UnreducedAssertion;
using Bx = BooleanExpr<UnreducedAssertion>;
namespace Lit = Torvane::Compile::Normalise::Literals;
namespace Syn = Torvane::Syntax;

// Levels count from the end of the variable context, so the last variable has level 0.
Variable::Value level(std::int64_t l) { return Variable::Value::VBoundVar(Torvane::Expr::Normalised::Lv(l)); }

// Builds a vector addition as the standard library function applied to its arguments. Five
// implicit arguments, filled with unit literals, place the operands at positions 5 and 6, the same
// layout the previous test reads.
Variable::Value vecAdd(Variable::Value a, Variable::Value b) {
  using Torvane::Libraries::StandardLibrary::StdLibFunction;
  Torvane::Expr::Normalised::Spine<Syn::Builtin> s;
  for (int k = 0; k < 5; ++k)
    s.push_back({Syn::Provenance{}, Syn::Visibility::Implicit(true), Syn::Relevance::Relevant, Lit::mkUnitLiteral<Syn::Builtin>()});
  s.push_back(Lit::explicitVArg<Syn::Builtin>(std::move(a)));
  s.push_back(Lit::explicitVArg<Syn::Builtin>(std::move(b)));
  return Variable::Value::VFreeVar(Torvane::Libraries::StandardLibrary::identifierOf(StdLibFunction::StdAddVector), std::move(s));
}

// The dimensions are fixed at {2}, so both sides must stand for vectors of two elements.
UnreducedAssertion vectorEq(Variable::Value l, Variable::Value r) {
  LinearExpr::VectorEquality q{std::move(l), std::move(r), {2}, [](const auto& a, const auto&) { return a.expr; }};
  return LinearExpr::VectorEqualityAssertion{std::move(q)};
}
// An atom that is not a vector equality, which the first stage has to carry through to the
// remaining structure.
UnreducedAssertion other() { return LinearExpr::NonVectorEqualityAssertion{Lit::mkBoolLiteral<Syn::Builtin>(true)}; }

// Runs the vector equality stage alone, without logs. Callers must test isTrivial before they read
// the payload.
MaybeTrivial<SolvedUserVariables> stage1(const Variable::MixedVariables& vars, const Bx& structure) {
  return Torvane::Prelude::runSilentLogger([&](auto& logger) {
    return solveForUnreducedUserVariables(logger, LCSState{}, vars, structure);
  });
}

// These must stay above xyz, which copies them: within one file, globals are initialised in the
// order they are written.
const UserVariable vx{"x", {2}, "x"}, vy{"y", {2}, "y"}, vz{"z", {2}, "z"};
// User variables x, y, z: levels 2, 1, 0.
const Variable::MixedVariables xyz{{vx, vy, vz}, {}};

TEST(SolveVectorEqualities, SolvesTheLastVariableAndKeepsTheRest) {
  // The equality says x = y + z. The variable with the lowest level is z, so it is the one solved
  // for.
  Bx s = Bx::Conjunct(Bx::Query(vectorEq(level(2), vecAdd(level(1), level(0)))), Bx::Query(other()));
  auto r = stage1(xyz, s);
  ASSERT_FALSE(r.isTrivial());
  const auto& out = r.payload();
  ASSERT_EQ(out.solved.size(), 1u);
  EXPECT_EQ(out.solved[0].first, vz);
  // The solution is recorded twice: in `solved`, which the reduction stage takes as input, and as
  // a step for rebuilding values.
  ASSERT_EQ(out.steps.size(), 1u);
  EXPECT_EQ(std::get<Torvane::Verify::Core::EliminateViaGaussian>(out.steps[0]).variable, MixedVariable(vz));
  // With one side used up, the conjunction collapses to its other side and no empty branch
  // remains.
  ASSERT_TRUE(out.remaining.isQuery());
  EXPECT_TRUE(std::holds_alternative<LinearExpr::NonVectorEqualityAssertion>(out.remaining.atom()));
  // Alone, the equality is used up and the partition is decided.
  auto alone = stage1(xyz, Bx::Query(vectorEq(level(2), vecAdd(level(1), level(0)))));
  ASSERT_TRUE(alone.isTrivial());
  EXPECT_TRUE(alone.trivialValue());
}

TEST(SolveVectorEqualities, LeavesWhatItCannotSolve) {
  // Under a disjunction: not collected.
  Bx disj = Bx::Disjunct(Bx::Query(vectorEq(level(2), level(1))), Bx::Query(other()));
  auto r1 = stage1(xyz, disj);
  ASSERT_FALSE(r1.isTrivial());
  // The equality x = y holds in just one branch of the disjunction, so substituting it everywhere
  // would change the meaning of the other branch.
  EXPECT_TRUE(r1.payload().solved.empty());
  EXPECT_EQ(r1.payload().remaining.kind(), BooleanExprKind::Disjunct);
  // x == y + y: the solution needs the coefficient 2; nothing is solved and no
  // developer error is raised.
  Bx doubled = Bx::Query(vectorEq(level(2), vecAdd(level(1), level(1))));
  auto r2 = stage1(xyz, doubled);
  ASSERT_FALSE(r2.isTrivial());
  EXPECT_TRUE(r2.payload().solved.empty());
  EXPECT_TRUE(r2.payload().steps.empty());
  // The equality that could not be solved is handed back as an assertion and not dropped.
  EXPECT_TRUE(r2.payload().remaining.isQuery());
  // Equalities over network variables only solve nothing and come back as
  // Conjunct x2 (Conjunct x3 x1).
  NetworkVariable a{"f", 0, {2}, InputOrOutput::Input, std::nullopt}, b{"f", 0, {2}, InputOrOutput::Output, std::nullopt};
  Variable::MixedVariables nets{{}, {a, b}}; // a level 1, b level 0
  // Both elements of the vector are k, so the constant tells the equalities apart once they have
  // been reordered.
  auto lit = [](int k) { return Lit::mkVLVec<Syn::Builtin>({Lit::mkRatLiteral<Syn::Builtin>(k), Lit::mkRatLiteral<Syn::Builtin>(k)}); };
  Bx three = Bx::Conjunct(Bx::Query(vectorEq(level(1), lit(1))),
                          Bx::Conjunct(Bx::Query(vectorEq(level(1), lit(2))), Bx::Query(vectorEq(level(0), lit(3)))));
  auto r3 = stage1(nets, three);
  ASSERT_FALSE(r3.isTrivial());
  const Bx& back = r3.payload().remaining;
  ASSERT_EQ(back.kind(), BooleanExprKind::Conjunct);
  // Reads the tag back from the right side, so it works only on leaves whose right side was built
  // by `lit`.
  auto constantOf = [](const Bx& leaf) {
    const auto& q = std::get<LinearExpr::VectorEqualityAssertion>(leaf.atom()).equality;
    return Lit::getRatLiteral<Syn::Builtin>(Lit::vecLiteralElements<Syn::Builtin>(q.assertionRHS)->at(0).expr);
  };
  EXPECT_EQ(constantOf(back.left()), mpq_class(2));
  EXPECT_EQ(constantOf(back.right().left()), mpq_class(3));
  EXPECT_EQ(constantOf(back.right().right()), mpq_class(1));
}

} // namespace

#include "QueryFixtures.hpp"

namespace {

// Runs a whole partition through the stages and checks the log, the queries and their steps. The
// disjunction splits the property into two queries that share the first two atoms.
TEST(EliminatePartition, ScalarPropertyThroughAllStages) {
  using namespace QueryFixtures;
  // Old context [n, o, x, y]: n level 3, o level 2, x level 1, y level 0.
  NetworkVariable n{"f", 0, {}, InputOrOutput::Input, std::nullopt}, o{"f", 0, {}, InputOrOutput::Output, std::nullopt};
  Variable::MixedVariables vars{{user("x"), user("y")}, {n, o}};
  auto atom = [](V v) { return Bx::Query(LinearExpr::NonVectorEqualityAssertion{std::move(v)}); };
  V N = Variable::Value::VBoundVar(Torvane::Expr::Normalised::Lv(3)), O = level(2), X = level(1), Y = level(0);
  // o <= n and x == n + 1 and (y <= x or o >= y)
  Bx s = Bx::Conjunct(atom(order(OrderOp::Le, O, N)),
                      Bx::Conjunct(atom(equals(EqualityOp::Eq, X, addV(N, ratV("1")))),
                                   Bx::Disjunct(atom(order(OrderOp::Le, Y, X)), atom(order(OrderOp::Ge, O, Y)))));
  auto [result, logs] = withLogs([&](auto& logger) {
    return eliminateUserVariables(logger, {}, property, {}, vars, s);
  });
  std::string text;
  for (const auto& m : logs) text += m.textOf + "\n";
  // The count covers the atoms of the whole tree, including both sides of the disjunction.
  EXPECT_NE(text.find("There are 4 assertions..."), std::string::npos);
  EXPECT_NE(text.find("... of which 0 are solvable vector equalities."), std::string::npos);
  EXPECT_NE(text.find("Variable 'y' already fully reduced"), std::string::npos);
  EXPECT_NE(text.find("Found 2 queries"), std::string::npos);
  ASSERT_FALSE(result.isTrivial());
  const auto& queries = result.payload().unDisjunctAll;
  ASSERT_EQ(queries.size(), 2u);
  for (const auto& q : queries) {
    EXPECT_EQ(q.problem.variables, (std::vector<NetworkVariable>{n, o}));
    // In each disjunct y is bounded from above only, by x or by o, so there is no lower bound to
    // pair with it.
    ASSERT_EQ(q.problem.assertions.size(), 1u); // o - n <= 0; the bounds of y vanish
    EXPECT_EQ(q.problem.assertions[0].assertionExpr.coefficients.at(o), 1);
    // The variables are scalars already, so no Reduce step comes before these two.
    ASSERT_EQ(q.steps.size(), 2u);
    EXPECT_EQ(std::get<Core::EliminateViaGaussian>(q.steps[0]).variable, MixedVariable(user("x")));
    EXPECT_EQ(std::get<Core::EliminateViaFourierMotzkin>(q.steps[1]).variable, MixedVariable(user("y")));
  }

  // A decided atom is absorbed: (1 <= 2) or y <= x leaves a decided partition.
  Bx decided = Bx::Disjunct(atom(order(OrderOp::Le, ratV("1"), ratV("2"))), atom(order(OrderOp::Le, Y, X)));
  auto r2 = Torvane::Prelude::runSilentLogger([&](auto& logger) { return eliminateUserVariables(logger, {}, property, {}, vars, decided); });
  ASSERT_TRUE(r2.isTrivial());
  EXPECT_TRUE(r2.trivialValue());

  // An inequality `!=` is not a query atom: developer error.
  Bx neq = atom(equals(EqualityOp::Neq, X, Y));
  EXPECT_THROW(Torvane::Prelude::runSilentLogger([&](auto& logger) { return eliminateUserVariables(logger, {}, property, {}, vars, neq); }),
               Torvane::Compile::Error::CompileErrorException);
}

} // namespace

namespace {

// Checks that splitting vectors into scalars keeps contexts, steps and levels in agreement.
TEST(ReduceVariables, SplitsTensorsInLevelOrder) {
  using namespace QueryFixtures;
  // Old user variables [y, x]: x (a vector of two) at level 0, y at level 1;
  // one network input vector of two at level 2.
  const UserVariable y = user("y"), x{"x", {2}, "x"};
  const NetworkVariable in{"f", 0, {2}, InputOrOutput::Input, std::nullopt};
  Bx s = Bx::Query(LinearExpr::NonVectorEqualityAssertion{order(OrderOp::Le, level(1), ratV("3"))});
  auto [r, logs] = withLogs([&](auto& logger) { return reduceUnreducedUserVariables(logger, LCSState{}, {y, x}, {in}, {}, s); });
  ASSERT_FALSE(r.isTrivial());
  const auto& out = r.payload();
  std::vector<std::string> names;
  for (const auto& u : out.variables.userVariableCtx) names.push_back(u.userVarName);
  // The elements are listed from the highest index down, so x_0 is last and takes level 0.
  EXPECT_EQ(names, (std::vector<std::string>{"y", "x_1", "x_0"}));
  ASSERT_EQ(out.variables.networkVariableCtx.size(), 2u);
  EXPECT_EQ(out.variables.networkVariableCtx[1].networkVarIndices, std::optional<std::int64_t>(0));
  // The variable y is a scalar and needs no step. Steps run from the lowest level up, so x comes
  // before the network input.
  ASSERT_EQ(out.steps.size(), 2u);
  EXPECT_EQ(std::get<Core::Reduce>(out.steps[0]).variable, MixedVariable(x));
  EXPECT_EQ(std::get<Core::Reduce>(out.steps[1]).variable, MixedVariable(in));
  // The atom on y now speaks of the new y at level 2: y - 3 <= 0.
  ASSERT_TRUE(out.assertions.isQuery());
  // Leaves of the tree hold keys into `atoms`, not the assertions themselves. The two elements of
  // x now take levels 0 and 1, which moves y from level 1 to level 2.
  EXPECT_EQ(out.atoms.at(out.assertions.atom()).assertionExpr, expr({{MixedVariable(y), 1}}, -3));
  std::string text;
  for (const auto& m : logs) text += m.textOf + "\n";
  EXPECT_LT(text.find("Variable 'x' reduced to"), text.find("Variable 'y' already fully reduced"));
  EXPECT_NE(text.find("Reduced assertions:"), std::string::npos);
}

} // namespace

namespace {

// The queries of a partition equal eliminating each disjunct of the
// reduced normal form apart, whether the user variables' assertions are
// shared by every disjunct (eliminated once) or not (eliminated per
// disjunct); shared assertions are held once.
TEST(EliminatePartition, SharedEliminationEqualsEliminatingEachDisjunct) {
  using namespace QueryFixtures;
  NetworkVariable n{"f", 0, {}, InputOrOutput::Input, std::nullopt}, o{"f", 0, {}, InputOrOutput::Output, std::nullopt};
  Variable::MixedVariables vars{{user("x"), user("y")}, {n, o}};
  auto atom = [](V v) { return Bx::Query(LinearExpr::NonVectorEqualityAssertion{std::move(v)}); };
  V N = Variable::Value::VBoundVar(Torvane::Expr::Normalised::Lv(3)), O = level(2), X = level(1), Y = level(0);
  // x == n + 1 and y <= x and o <= y: x solved, y left to Fourier–Motzkin.
  Bx users = Bx::Conjunct(atom(equals(EqualityOp::Eq, X, addV(N, ratV("1")))),
                          Bx::Conjunct(atom(order(OrderOp::Le, Y, X)), atom(order(OrderOp::Le, O, Y))));
  // The last alternative, 2 <= 1, is false and drops out, so three disjuncts give two queries.
  Bx split = Bx::Disjunct(atom(order(OrderOp::Le, O, N)),
                          Bx::Disjunct(atom(order(OrderOp::Ge, O, addV(N, ratV("2")))), atom(order(OrderOp::Le, ratV("2"), ratV("1")))));
  // `shared` states whether the assertions on user variables are the same in each disjunct. In the
  // third case y <= n stands in one disjunct alone, so elimination cannot be done once for both.
  struct Case {
    const char* name;
    Bx structure;
    std::size_t queries;
    bool shared;
  };
  const std::vector<Case> cases = {
      {"user variables outside the disjunction", Bx::Conjunct(users, split), 2, true},
      {"the disjunction first", Bx::Conjunct(split, users), 2, true},
      {"a user variable in one disjunct", Bx::Conjunct(users, Bx::Disjunct(atom(order(OrderOp::Le, O, N)), atom(order(OrderOp::Le, Y, N)))), 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [shared, logs] = withLogs([&](auto& logger) { return eliminateUserVariablesShared(logger, {}, property, {}, vars, c.structure); });
    ASSERT_FALSE(shared.isTrivial());
    const EliminatedQueries& got = shared.payload();
    ASSERT_EQ(got.problems.queries.size(), c.queries);
    // Every query warns that y is left to Fourier–Motzkin elimination, shared or not.
    std::size_t warnings = 0;
    for (const auto& m : logs)
      if (m.textOf.find("not always directly related") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, c.queries);

    // The reference: the stages, the normal form, and each disjunct apart.
    auto expected = Torvane::Prelude::runSilentLogger([&](auto& logger) {
      const LCSState state{property, {}, {}};
      auto s1 = solveForUnreducedUserVariables(logger, state, vars, c.structure);
      auto s2 = reduceUnreducedUserVariables(logger, state, vars.userVariableCtx, vars.networkVariableCtx,
                                             s1.payload().solved, s1.payload().remaining);
      // Steps of the vector stage come before those of the reduction, matching the order in which
      // the stages ran; rebuilding in reverse depends on that order.
      std::vector<VariableNormalisationStep> prior = s1.payload().steps;
      prior.insert(prior.end(), s2.payload().steps.begin(), s2.payload().steps.end());
      std::vector<EliminatedQuery> out;
      const auto dnf = Torvane::Expr::Boolean::exprToDNF(s2.payload().assertionTree());
      for (const auto& conjunction : dnf.payload().unDisjunctAll) {
        auto q = eliminateUserVariablesInQuery(logger, property, s2.payload().variables.userVariableCtx,
                                               s2.payload().variables.networkVariableCtx, conjunction.unConjunctAll, prior);
        // Disjuncts that are decided add no query, so that `expected` lines up with the queries in
        // `got`.
        if (!q.isTrivial()) out.push_back(q.payload());
      }
      return out;
    });
    ASSERT_EQ(expected.size(), c.queries);
    std::size_t listed = 0;
    for (std::size_t q = 0; q < c.queries; ++q) {
      // A query is a list of positions into the common assertion list, so two queries can point at
      // the same assertion.
      const auto& positions = got.problems.queries[q];
      listed += positions.size();
      // Stops on a length mismatch before the loop indexes both lists with the same k.
      ASSERT_EQ(positions.size(), expected[q].problem.assertions.size());
      for (std::size_t k = 0; k < positions.size(); ++k)
        EXPECT_EQ(got.problems.assertions.at(positions[k]), expected[q].problem.assertions[k]);
      EXPECT_EQ(got.problems.variables, expected[q].problem.variables);
      auto text = [](const std::vector<VariableNormalisationStep>& steps) {
        return Torvane::Prelude::encodePrettyJson(Core::variableNormalisationStepsToJson(steps));
      };
      // stepsOf maps a query to its step list, so several queries can refer to one list. Comparing
      // the JSON text covers the order of the steps as well as their contents.
      EXPECT_EQ(text(got.stepLists.at(got.stepsOf[q])), text(expected[q].steps));
    }
    if (c.shared) {
      EXPECT_EQ(got.stepLists.size(), 1u);
      // From o <= y and y <= n + 1 both queries get o <= n + 1. That bound is counted twice in
      // `listed` but held once, so the common list must be shorter.
      EXPECT_LT(got.problems.assertions.size(), listed);
    }
  }
}

} // namespace
