// The solver frame's retry loop and the instance-default solver, and the
// three solvers together on the index-literal example: a literal at an
// index type of unknown size.
#include <gtest/gtest.h>
#include <utility>

#include "SolverTestChecker.hpp"
#include "Torvane/Compile/Type/Constraint/IndexSolver.hpp"
#include "Torvane/Compile/Type/Constraint/InstanceDefaultSolver.hpp"

namespace Torvane::SolverTest {
namespace {

using Compile::Type::Constraint::InstanceDefaultSolver::addNewConstraintUsingDefaults;
using Compile::Type::Constraint::InstanceDefaultSolver::Candidate;
using Syntax::BuiltinType;

struct SolverTestFrame : ::testing::Test {
  Checker tc;
  std::vector<std::int64_t> attempted;

  MetaID newMeta() { return tc.freshMeta({}, IxExpr::Universe({}, Syntax::UniverseLevel{0}), {}).first; }

  UnificationWithContext<B> unification(std::optional<MetaSet> blockedBy) {
    auto ctx = tc.freshContext();
    ctx.blockedBy = std::move(blockedBy);
    return UnificationWithContext<B>{UnificationConstraint<B>{CheckingAuxiliary{}, universe(0), universe(0)}, ctx};
  }

  // Runs the frame over the unification list with a solver that records
  // each attempt and drops the constraint.
  void run(const MetaSet& recent) {
    runConstraintSolver<Checker, UnificationWithContext<B>>(
        tc, [](const UnificationWithContext<B>& c) { return Doc("#") + Torvane::Prelude::pretty(c.contextOf.constraintID); },
        [&] { return tc.state.unifications; }, [&](std::vector<UnificationWithContext<B>> cs) { tc.state.unifications = std::move(cs); },
        [&](const UnificationWithContext<B>& c) {
          EXPECT_TRUE(std::none_of(tc.state.unifications.begin(), tc.state.unifications.end(),
                                   [&](const auto& s) { return s.contextOf.constraintID == c.contextOf.constraintID; }))
              << "a constraint being attempted is out of the store";
          attempted.push_back(c.contextOf.constraintID);
        },
        recent);
  }
};

TEST_F(SolverTestFrame, EmptyStoreAttemptsNothing) {
  run({});
  EXPECT_TRUE(attempted.empty());
  EXPECT_FALSE(tc.logged("trying:"));
}

TEST_F(SolverTestFrame, UnblockedAndWokenConstraintsAreAttemptedInStoreOrder) {
  MetaID m3{3}, m5{5};
  auto a = unification(std::nullopt);
  auto b = unification(MetaSet{m3});
  auto c = unification(MetaSet{m5});
  tc.state.unifications = {a, b, c};
  run(MetaSet{m5});
  EXPECT_EQ(attempted, (std::vector<std::int64_t>{a.contextOf.constraintID, c.contextOf.constraintID}));
  ASSERT_EQ(tc.state.unifications.size(), 1u);
  EXPECT_EQ(tc.state.unifications[0].contextOf.constraintID, b.contextOf.constraintID);
  EXPECT_TRUE(tc.logged("trying: #" + std::to_string(a.contextOf.constraintID)));
}

TEST_F(SolverTestFrame, BlockedConstraintsStayUntriedAndEmptyBlockingNeverWakes) {
  auto b = unification(MetaSet{MetaID{3}});
  auto never = unification(MetaSet{});
  tc.state.unifications = {b, never};
  run(MetaSet{MetaID{4}});
  EXPECT_TRUE(attempted.empty());
  EXPECT_EQ(tc.state.unifications.size(), 2u);
}

TEST_F(SolverTestFrame, BlockOnLogsAndIsStuckOnTheSet) {
  auto progress = blockOn<B>(tc.logger(), {MetaID{5}, MetaID{2}, MetaID{5}});
  ASSERT_TRUE(std::holds_alternative<Stuck>(progress));
  EXPECT_EQ(std::get<Stuck>(progress).metas, (MetaSet{MetaID{2}, MetaID{5}}));
  EXPECT_TRUE(tc.logged("stuck-on metas [?5, ?2, ?5]"));
}

// ---- Instance defaults ---------------------------------------------------------------------

// A defaults table for the tests: an addition defaults its first operand
// to Nat, a multiplication to Rat; an addition's default is preferred.
struct TestDefaults {
  static std::vector<Candidate<B>> getCandidatesFromConstraint(Torvane::Prelude::Logger&, const ConstraintContext<B>& ctx,
                                                               const InstanceConstraint<B>& k) {
    auto goal = k.instanceGoal.asBuiltin();
    if (!goal || goal->spine.empty()) return {};
    const B& cls = goal->builtin;
    if (cls == B::NatInDomainConstraint()) {
      // A literal n at an index of unknown size: the size n + 1.
      auto size = Compile::Type::Constraint::IndexSolver::Patterns::VIndexType::match<B>(goal->spine[1].expr);
      auto n = Compile::Type::Constraint::IndexSolver::Patterns::VNatLiteral::match<B>(goal->spine[0].expr);
      if (size && n && size->asMeta()) return {Candidate<B>{cls, *size, {ctx, k.instanceOrigin}, natLit(*n + 1)}};
    }
    if (!goal->spine[0].expr.asMeta()) return {};
    if (cls == B(Syntax::TypeClass::HasAdd()))
      return {Candidate<B>{cls, goal->spine[0].expr, {ctx, k.instanceOrigin}, type(BuiltinType::Nat)}};
    if (cls == B(Syntax::TypeClass::HasMul()))
      return {Candidate<B>{cls, goal->spine[0].expr, {ctx, k.instanceOrigin}, type(BuiltinType::Rat)}};
    return {};
  }
  static std::optional<std::partial_ordering> compareCandidates(const Candidate<B>& a, const Candidate<B>& b) {
    if (a.candidateTypeClass == b.candidateTypeClass) return std::partial_ordering::equivalent;
    if (a.candidateTypeClass == B(Syntax::TypeClass::HasMul()) && b.candidateTypeClass == B(Syntax::TypeClass::HasAdd()))
      return std::partial_ordering::greater;
    if (a.candidateTypeClass == B(Syntax::TypeClass::HasAdd()) && b.candidateTypeClass == B(Syntax::TypeClass::HasMul()))
      return std::partial_ordering::less;
    return std::nullopt;
  }
};

struct SolverTestDefaults : SolverTestFrame {
  InstanceWithContext<B> classConstraint(Syntax::TypeClass cls, MetaID operand) {
    MetaID solution = newMeta();
    InstanceConstraintOrigin<B> origin{IxExpr::Universe({}, {}), {}, IxExpr::Universe({}, {}), IxExpr::Universe({}, {})};
    return InstanceWithContext<B>{
        InstanceConstraint<B>{origin, solution, Syntax::Relevance::Relevant, Val::VBuiltin(B(cls), {ex(meta(operand.id))})},
        tc.freshContext()};
  }
  bool defaults(std::optional<IxExpr> declType = std::nullopt, MetaSet linked = {}) {
    return addNewConstraintUsingDefaults<TestDefaults>(tc, tc.state.instances, declType,
                                                       [&](const IxExpr&) { return linked; });
  }
};

TEST_F(SolverTestDefaults, NothingToDefault) {
  EXPECT_FALSE(defaults());
  EXPECT_TRUE(tc.logged("Temporarily stuck"));
  EXPECT_TRUE(tc.logged("No default solution found"));
  EXPECT_TRUE(tc.state.unifications.empty());
}

// The greatest of comparable candidates wins, whichever constraint offers it
// first: the default must suit the constraint that needs the most (so a
// negation's Int wins over a literal's Nat).
TEST_F(SolverTestDefaults, GreatestCandidateWinsAndOneUnificationIsAdded) {
  for (bool mulFirst : {false, true}) {
    SCOPED_TRACE(mulFirst ? "multiplication first" : "addition first");
    tc.state.unifications.clear();
    MetaID m1 = newMeta(), m2 = newMeta();
    tc.state.instances = {classConstraint(Syntax::TypeClass::HasAdd(), m1), classConstraint(Syntax::TypeClass::HasMul(), m2)};
    if (mulFirst) std::swap(tc.state.instances[0], tc.state.instances[1]);
    EXPECT_TRUE(defaults());
    ASSERT_EQ(tc.state.unifications.size(), 1u);
    const auto& u = tc.state.unifications[0];
    EXPECT_EQ(u.objectIn.lhs, meta(m2.id));
    EXPECT_EQ(u.objectIn.rhs, type(BuiltinType::Rat));
    EXPECT_TRUE(std::holds_alternative<InstanceConstraintOrigin<B>>(u.objectIn.origin));
    EXPECT_FALSE(u.contextOf.blockedBy);
    EXPECT_EQ(tc.state.instances.size(), 2u);  // the offering constraint stays
    EXPECT_TRUE(tc.logged("using default"));
  }
}

TEST_F(SolverTestDefaults, ConstraintsLinkedToTheDeclarationTypeAreNotDefaulted) {
  MetaID m1 = newMeta(), m2 = newMeta();
  tc.state.instances = {classConstraint(Syntax::TypeClass::HasAdd(), m1), classConstraint(Syntax::TypeClass::HasMul(), m2)};
  EXPECT_TRUE(defaults(IxExpr::Meta({}, m1), MetaSet{m1}));
  ASSERT_EQ(tc.state.unifications.size(), 1u);
  EXPECT_EQ(tc.state.unifications[0].objectIn.lhs, meta(m2.id));
  EXPECT_FALSE(defaults(IxExpr::Meta({}, m1), MetaSet{m1, m2}));
}

// The example of a literal at an index of unknown size, driven the way the
// checker's solving loop drives the solvers: the index solver blocks on
// the size, the loop is stuck, the default fixes the size to the literal
// plus one, the unification solver solves it, and the woken constraint
// holds.
TEST_F(SolverTestDefaults, LiteralAtAnIndexOfUnknownSize) {
  MetaID size = newMeta();
  MetaID solution = newMeta();
  InstanceConstraintOrigin<B> origin{IxExpr::Universe({}, {}), {}, IxExpr::Universe({}, {}), IxExpr::Universe({}, {})};
  Val goal = Val::VBuiltin(B::NatInDomainConstraint(),
                           {ex(natLit(3)), ex(type(BuiltinType::Index, {Syntax::mkArg(Syntax::Provenance{}, Syntax::Visibility::Explicit(),
                                                                                      Syntax::Relevance::Irrelevant, meta(size.id))}))});
  tc.state.instances = {InstanceWithContext<B>{InstanceConstraint<B>{origin, solution, Syntax::Relevance::Relevant, goal}, tc.freshContext()}};

  auto instanceRun = [&](const MetaSet& recent) {
    return tc.trackSolvedMetas([&] {
      runConstraintSolver<Checker, InstanceWithContext<B>>(
          tc, [](const InstanceWithContext<B>& k) { return prettyInstance<B>(k); }, [&] { return tc.state.instances; },
          [&](std::vector<InstanceWithContext<B>> cs) { tc.state.instances = std::move(cs); },
          [&](const InstanceWithContext<B>& k) { Compile::Type::Constraint::IndexSolver::solveIndexConstraint<Checker, B>(tc, k); },
          recent);
    });
  };
  auto stuck = [&](const MetaSet& recent) {
    auto all = [&](const auto& list) {
      return std::all_of(list.begin(), list.end(), [&](const auto& c) { return isStillBlocked(recent, c.contextOf.blockedBy); });
    };
    return all(tc.state.unifications) && all(tc.state.instances);
  };

  // Pass 1: the index solver puts the constraint back blocked on the size.
  MetaSet solved = instanceRun({});
  ASSERT_EQ(tc.state.instances.size(), 1u);
  EXPECT_EQ(tc.state.instances[0].contextOf.blockedBy, MetaSet{size});
  // Nothing was solved: stuck, so (and only so) a default is asked for.
  ASSERT_TRUE(stuck(solved));
  ASSERT_TRUE(defaults());
  EXPECT_FALSE(stuck({}));
  // Pass 2: unification solves the size; the instance run is given it and
  // wakes the constraint, which now holds.
  MetaSet unified = tc.trackSolvedMetas([&] { tc.runUnificationSolver({}); });
  EXPECT_EQ(unified, MetaSet{size});
  instanceRun(unified);
  EXPECT_TRUE(tc.state.instances.empty());
  EXPECT_TRUE(tc.lookupMetaSolution(solution));
}

} // namespace
} // namespace Torvane::SolverTest
