// The unification solver on small constraint sets: rigid decomposition,
// pattern solutions, pruning, blocking and failure.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SolverTestChecker.hpp"
#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Compile/Type/Errors.hpp"

namespace Torvane::SolverTest {
namespace {

using Compile::Type::Constraint::UnificationSolver::solveUnificationConstraint;
using Syntax::BuiltinType;

struct SolverTestUnification : ::testing::Test {
  Checker tc;

  // Makes a meta whose context is `ctx`.
  MetaID newMeta(const Ctx& ctx) { return tc.freshMeta({}, IxExpr::Universe({}, Syntax::UniverseLevel{0}), ctx).first; }

  // Attempts lhs ~ rhs in the bound context `ctx`.
  void attempt(const Val& lhs, const Val& rhs, const Ctx& ctx = {}) {
    UnificationWithContext<B> c{UnificationConstraint<B>{CheckingAuxiliary{}, lhs, rhs}, tc.freshContext(ctx)};
    solveUnificationConstraint<Checker, B>(tc, c);
  }

  // The kind of compile error `attempt` raises ("" when none).
  std::string failure(const Val& lhs, const Val& rhs, const Ctx& ctx = {}) {
    try {
      attempt(lhs, rhs, ctx);
    } catch (const Compile::Error::CompileErrorException& e) {
      if (e.error().get_if<Compile::Error::DevError>()) return "DevError";
      if (e.error().get_if<Compile::Error::TypingError>()) return "TypingError";
      return "other";
    }
    return "";
  }

  std::vector<UnificationWithContext<B>>& store() { return tc.state.unifications; }
};

TEST_F(SolverTestUnification, UniversesOfOneLevelAreSolvedTriviallyAndOfTwoLevelsFail) {
  attempt(universe(0), universe(0));
  EXPECT_TRUE(store().empty());
  EXPECT_TRUE(tc.logged("solved-trivially"));
  EXPECT_EQ(failure(universe(0), universe(1)), "TypingError");
}

TEST_F(SolverTestUnification, FailureMessageShowsBothSides) {
  try {
    attempt(freeVar("f"), freeVar("g"));
    FAIL() << "expected a typing error";
  } catch (const Compile::Error::CompileErrorException& e) {
    auto held = *e.error().get_if<Compile::Error::TypingError>();
    std::string text = held.error->show(0);
    EXPECT_NE(text.find("FailedUnificationConstraints"), std::string::npos) << text;
    EXPECT_NE(text.find("\"f\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"g\""), std::string::npos) << text;
  }
  // The user's message prints both sides.
  auto id = [](const char* n) { return IxExpr::FreeVar({}, Syntax::Identifier{Syntax::Module::User, n}); };
  UnificationWithContext<B> c{UnificationConstraint<B>{CheckingExprType<B>{id("x"), id("f"), id("g")}, freeVar("f"), freeVar("g")},
                              tc.freshContext()};
  try {
    solveUnificationConstraint<Checker, B>(tc, c);
    FAIL() << "expected a typing error";
  } catch (const Compile::Error::CompileErrorException& e) {
    std::string message = Torvane::Prelude::layoutAsText(Compile::Error::Message::prettyCompileError(e.error()));
    EXPECT_NE(message.find("'f' is not equal to 'g'"), std::string::npos) << message;
  }
}

TEST_F(SolverTestUnification, PatternIsSolvedByAbstractingOverItsVariables) {
  // ?0 x y ~ f y x, with ?0 over (a, b): ?0 := \a b. f b a.
  Ctx ctx = context({"x", "y"});
  MetaID m = newMeta(context({"a", "b"}));
  attempt(meta(m.id, {ex(var(0)), ex(var(1))}), freeVar("f", {ex(var(1)), ex(var(0))}), ctx);
  EXPECT_TRUE(store().empty());
  ASSERT_TRUE(tc.lookupMetaSolution(m));
  EXPECT_EQ(tc.substMetas(meta(m.id, {ex(var(0)), ex(var(1))})), freeVar("f", {ex(var(1)), ex(var(0))}));
  // Applied to other variables it gives the same shape over them.
  EXPECT_EQ(tc.substMetas(meta(m.id, {ex(var(1)), ex(var(0))})), freeVar("f", {ex(var(0)), ex(var(1))}));
}

TEST_F(SolverTestUnification, NonPatternsWaitOnTheirMeta) {
  Ctx ctx = context({"x", "y"});
  struct Case {
    const char* name;
    Spine<B> spine;
  };
  std::vector<Case> cases{
      {"repeated variable", {ex(var(0)), ex(var(0))}},
      {"implicit variable", {im(var(0)), ex(var(1))}},
      {"applied variable", {ex(Val::VBoundVar(Lv(0), {ex(var(1))})), ex(var(1))}},
      {"too few arguments", {ex(var(0))}},
  };
  for (const auto& c : cases) {
    store().clear();
    MetaID m = newMeta(context({"a", "b"}));
    attempt(meta(m.id, c.spine), freeVar("f"), ctx);
    ASSERT_EQ(store().size(), 1u) << c.name;
    EXPECT_EQ(store()[0].contextOf.blockedBy, MetaSet{m}) << c.name;
    EXPECT_FALSE(tc.lookupMetaSolution(m)) << c.name;
  }
}

TEST_F(SolverTestUnification, VariableOutsideThePatternIsNeverCaptured) {
  // ?0 x ~ f y, with ?0 over one variable: y cannot appear in ?0's
  // solution, so nothing is solved.
  Ctx ctx = context({"x", "y"});
  MetaID m = newMeta(context({"a"}));
  attempt(meta(m.id, {ex(var(0))}), freeVar("f", {ex(var(1))}), ctx);
  EXPECT_FALSE(tc.lookupMetaSolution(m));
  ASSERT_EQ(store().size(), 1u);
  EXPECT_EQ(store()[0].contextOf.blockedBy, MetaSet{m});
}

TEST_F(SolverTestUnification, FlexFlexSolvesTheLongerSpineFirst) {
  // ?0 x ~ ?1 x y: ?1 := \a b. ?0 a.
  Ctx ctx = context({"x", "y"});
  MetaID m0 = newMeta(context({"a"}));
  MetaID m1 = newMeta(context({"a", "b"}));
  attempt(meta(m0.id, {ex(var(0))}), meta(m1.id, {ex(var(0)), ex(var(1))}), ctx);
  EXPECT_FALSE(tc.lookupMetaSolution(m0));
  ASSERT_TRUE(tc.lookupMetaSolution(m1));
  EXPECT_EQ(tc.substMetas(meta(m1.id, {ex(var(0)), ex(var(1))})), meta(m0.id, {ex(var(0))}));
}

TEST_F(SolverTestUnification, FlexFlexWithoutPatternsWaitsOnTheSecondMeta) {
  Ctx ctx = context({"x"});
  MetaID m0 = newMeta(context({"a", "b"}));
  MetaID m1 = newMeta(context({"a", "b"}));
  attempt(meta(m0.id, {ex(var(0)), ex(var(0))}), meta(m1.id, {ex(var(0)), ex(var(0))}), ctx);
  ASSERT_EQ(store().size(), 1u);
  EXPECT_EQ(store()[0].contextOf.blockedBy, MetaSet{m1});
}

TEST_F(SolverTestUnification, PruningIndexesTheRestrictedMetaOverItsOwnContext) {
  // ?0 x ~ f (?1 y x): ?1 may only depend on x, so ?1 := \a b. ?2 b with
  // ?2 over x alone, and ?0 := \a. f (?2 a).
  Ctx ctx = context({"x", "y"});
  MetaID m0 = newMeta(context({"a"}));
  MetaID m1 = newMeta(context({"a", "b"}));
  attempt(meta(m0.id, {ex(var(0))}), freeVar("f", {ex(meta(m1.id, {ex(var(1)), ex(var(0))}))}), ctx);
  EXPECT_TRUE(store().empty());
  ASSERT_EQ(tc.state.metas.size(), 3u);
  MetaID m2{2};
  EXPECT_EQ(tc.getMetaCtx(m2).size(), 1u);
  EXPECT_EQ(tc.substMetas(meta(m1.id, {ex(var(1)), ex(var(0))})), meta(m2.id, {ex(var(0))}));
  EXPECT_EQ(tc.substMetas(meta(m0.id, {ex(var(0))})), freeVar("f", {ex(meta(m2.id, {ex(var(0))}))}));
  EXPECT_TRUE(tc.logged("restricting dependencies of ?1 to x"));
}

TEST_F(SolverTestUnification, MetaWhoseTypeNeedsAPrunedVariableIsNotRestricted) {
  // As above, but ?1's type mentions its first variable (y at the
  // occurrence): ?1 keeps its dependencies and the constraint waits.
  Ctx ctx = context({"x", "y"});
  MetaID m0 = newMeta(context({"a"}));
  MetaID m1 = tc.freshMeta({}, IxExpr::BoundVar({}, Ix(1)), context({"a", "b"})).first;
  attempt(meta(m0.id, {ex(var(0))}), freeVar("f", {ex(meta(m1.id, {ex(var(1)), ex(var(0))}))}), ctx);
  EXPECT_EQ(tc.state.metas.size(), 2u);
  EXPECT_FALSE(tc.lookupMetaSolution(m0));
  EXPECT_FALSE(tc.lookupMetaSolution(m1));
  ASSERT_EQ(store().size(), 1u);
  EXPECT_EQ(store()[0].contextOf.blockedBy, (MetaSet{m0, m1}));
}

TEST_F(SolverTestUnification, OccursCheckUnderDependentMetasOnly) {
  Ctx ctx = context({"x"});
  MetaID m = newMeta(context({"a"}));
  Val lhs = meta(m.id, {ex(var(0))});
  Val rhs = freeVar("g", {ex(meta(m.id, {ex(var(0))}))});
  // No solution makes the two equal: a type error, not a developer error.
  EXPECT_EQ(failure(lhs, rhs, ctx), "TypingError");
  tc.dependentMetas = false;
  EXPECT_EQ(failure(lhs, rhs, ctx), "");
}

TEST_F(SolverTestUnification, SolvedMetasInTheOtherSideAreUnfoldedAndClosuresChecked) {
  // ?1 := \a. g a; then ?0 x ~ f (?1 x) gives ?0 := \a. f (g a).
  Ctx ctx = context({"x"});
  MetaID m0 = newMeta(context({"a"}));
  MetaID m1 = newMeta(context({"a"}));
  tc.solveMeta(m1, IxExpr::App({}, IxExpr::FreeVar({}, Syntax::Identifier{Syntax::Module::User, "g"}),
                               {Syntax::explicitArg(IxExpr::BoundVar({}, Ix(0)))}),
               {});
  attempt(meta(m0.id, {ex(var(0))}), freeVar("f", {ex(meta(m1.id, {ex(var(0))}))}), ctx);
  EXPECT_EQ(tc.substMetas(meta(m0.id, {ex(var(0))})), freeVar("f", {ex(freeVar("g", {ex(var(0))}))}));
  // A closure that captures the meta being solved would make a cyclic
  // solution: the two never unify.
  MetaID m2 = newMeta(context({"a"}));
  Expr::Normalised::VBinder<B> b{{}, {}, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, type(BuiltinType::Nat)};
  Val closure = Val::VLam(b, Env<B>{}.extend(std::nullopt, meta(m2.id, {ex(var(0))})), IxExpr::BoundVar({}, Ix(1)));
  EXPECT_EQ(failure(meta(m2.id, {ex(var(0))}), closure, ctx), "TypingError");
}

TEST_F(SolverTestUnification, RigidSpinesDecomposeInOrderAndSkipInstanceArguments) {
  B add(Syntax::BuiltinFunction::Add(Syntax::AddDomain::AddNat));
  Val l = Val::VBuiltin(add, {ex(natLit(1)), inst(freeVar("i")), ex(freeVar("a"))});
  Val r = Val::VBuiltin(add, {ex(natLit(2)), inst(freeVar("j")), ex(freeVar("b"))});
  attempt(l, r);
  ASSERT_EQ(store().size(), 2u);
  EXPECT_EQ(store()[0].objectIn.lhs, natLit(1));
  EXPECT_EQ(store()[1].objectIn.lhs, freeVar("a"));
  EXPECT_LT(store()[0].contextOf.constraintID, store()[1].contextOf.constraintID);
  // A visibility mismatch fails the whole spine.
  EXPECT_EQ(failure(Val::VBuiltin(add, {im(natLit(1))}), Val::VBuiltin(add, {ex(natLit(1))})), "TypingError");
}

TEST_F(SolverTestUnification, RigidMismatchWaitsWhileAHeadIsBlocked) {
  B add(Syntax::BuiltinFunction::Add(Syntax::AddDomain::AddNat));
  MetaID m = newMeta({});
  attempt(Val::VBuiltin(add, {ex(meta(m.id)), ex(natLit(1))}), freeVar("g"));
  ASSERT_EQ(store().size(), 1u);
  EXPECT_EQ(store()[0].contextOf.blockedBy, MetaSet{m});
  EXPECT_EQ(failure(freeVar("f"), freeVar("g")), "TypingError");
}

TEST_F(SolverTestUnification, FunctionTypeBodiesAreUnifiedUnderTheBinder) {
  // (x : Nat) -> Vector Nat x  ~  (y : Nat) -> Vector Nat y, in an empty
  // context: the bodies mention level 0, so their context has one binder.
  auto pi = [](const char* name) {
    Expr::Normalised::VBinder<B> b{{}, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName(name), true},
                                   Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, type(BuiltinType::Nat)};
    return Val::VPi(b, type(BuiltinType::Vector, {ex(type(BuiltinType::Nat)), ex(var(0))}));
  };
  attempt(pi("x"), pi("y"));
  ASSERT_EQ(store().size(), 2u);
  EXPECT_EQ(store()[0].contextOf.boundContext.size(), 0u);
  EXPECT_EQ(store()[1].contextOf.boundContext.size(), 1u);
  // The body constraint prints and solves in its own context.
  EXPECT_NO_THROW(prettyUnification<B>(store()[1]));
  tc.runUnificationSolver({});
  EXPECT_TRUE(store().empty());
}

TEST_F(SolverTestUnification, FunctionTypesOfDifferentVisibilityFail) {
  Expr::Normalised::VBinder<B> b1{{}, {}, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, type(BuiltinType::Nat)};
  Expr::Normalised::VBinder<B> b2{{}, {}, Syntax::Visibility::Implicit(), Syntax::Relevance::Relevant, type(BuiltinType::Nat)};
  EXPECT_EQ(failure(Val::VPi(b1, type(BuiltinType::Nat)), Val::VPi(b2, type(BuiltinType::Nat))), "TypingError");
}

TEST_F(SolverTestUnification, LambdasGiveBinderThenBodyOneBinderDeeper) {
  auto lam = [](const char* name) {
    Expr::Normalised::VBinder<B> b{{}, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName(name), true},
                                   Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, type(BuiltinType::Nat)};
    return Val::VLam(b, Env<B>{}, IxExpr::BoundVar({}, Ix(0)));
  };
  attempt(lam("x"), lam("y"));
  ASSERT_EQ(store().size(), 2u);
  EXPECT_EQ(store()[0].objectIn.lhs, type(BuiltinType::Nat));
  EXPECT_EQ(store()[1].contextOf.boundContext.size(), 1u);
  EXPECT_EQ(store()[1].objectIn.lhs, var(0));
  // A lambda against a builtin never solves.
  EXPECT_EQ(failure(lam("x"), type(BuiltinType::Nat)), "TypingError");
}

// A meta over a run of variables (one node) unifies as the same spine
// written out: the same solutions, the same constraints left and the same
// log, whether it is the flexible side, pruned on the other side, or both.
TEST_F(SolverTestUnification, RunsOfVariablesUnifyAsTheirSpinesWrittenOut) {
  // In the context x, y, z (levels 0, 1, 2): metas over (a, b) or (a, b, c).
  struct Run {
    std::int64_t meta, start, count;
  };
  struct Case {
    std::string name;
    std::vector<std::int64_t> contexts;  // the context size of each meta
    std::function<std::pair<Val, Val>(const std::function<Val(Run)>&)> sides;
  };
  const std::vector<Case> cases{
      {"over the context, against a rigid side", {3},
       [](auto over) { return std::pair{over({0, 0, 3}), freeVar("f", {ex(var(2)), ex(var(0))})}; }},
      {"over the outer variables", {2}, [](auto over) { return std::pair{over({0, 0, 2}), freeVar("f", {ex(var(1))})}; }},
      {"over the inner variables", {2},
       [](auto over) { return std::pair{freeVar("f", {ex(var(2)), ex(var(1))}), over({0, 1, 2})}; }},
      {"a variable outside the run", {2}, [](auto over) { return std::pair{over({0, 1, 2}), freeVar("f", {ex(var(0))})}; }},
      {"another run pruned to the overlap", {2, 3},
       [](auto over) { return std::pair{over({0, 0, 2}), freeVar("f", {ex(over({1, 0, 3}))})}; }},
      {"another run pruned to the middle", {2, 2},
       [](auto over) { return std::pair{over({0, 1, 2}), freeVar("f", {ex(over({1, 0, 2}))})}; }},
      {"another run inside", {3, 2}, [](auto over) { return std::pair{over({0, 0, 3}), freeVar("f", {ex(over({1, 0, 2}))})}; }},
      {"a run against a written pattern", {2, 3},
       [](auto over) { return std::pair{meta(0, {ex(var(2)), ex(var(0))}), freeVar("g", {ex(over({1, 0, 3}))})}; }},
      {"two runs, the longer solved", {2, 3}, [](auto over) { return std::pair{over({0, 0, 2}), over({1, 0, 3})}; }},
      {"one meta on both sides", {3}, [](auto over) { return std::pair{over({0, 0, 3}), over({0, 0, 3})}; }},
  };
  auto run = [](const Case& c, bool asRuns, Checker& checker) {
    const std::vector<std::string> names{"a", "b", "c"};
    for (std::int64_t size : c.contexts)
      checker.freshMeta({}, IxExpr::Universe({}, Syntax::UniverseLevel{0}),
                        context(std::vector<std::string>(names.begin(), names.begin() + size)));
    auto over = [asRuns](Run r) {
      if (asRuns) return Val::VMetaOverVars(MetaID{r.meta}, {}, Lv(r.start), r.count);
      Spine<B> spine;
      for (std::int64_t k = 0; k < r.count; ++k) spine.push_back(ex(var(r.start + k)));
      return meta(r.meta, std::move(spine));
    };
    auto [lhs, rhs] = c.sides(over);
    const Ctx ctx = context({"x", "y", "z"});
    solveUnificationConstraint<Checker, B>(
        checker, UnificationWithContext<B>{UnificationConstraint<B>{CheckingAuxiliary{}, lhs, rhs}, checker.freshContext(ctx)});
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Checker runs;
    Checker written;
    run(c, true, runs);
    run(c, false, written);
    EXPECT_EQ(runs.logs(), written.logs());
    ASSERT_EQ(runs.state.metas.size(), written.state.metas.size());
    for (std::size_t m = 0; m < runs.state.metas.size(); ++m) {
      const auto a = runs.lookupMetaSolution(MetaID{static_cast<std::int64_t>(m)});
      const auto b = written.lookupMetaSolution(MetaID{static_cast<std::int64_t>(m)});
      ASSERT_EQ(a.has_value(), b.has_value()) << "?" << m;
      if (a) {
        EXPECT_TRUE(Syntax::equalWithProvenance(a->unnormalised, b->unnormalised)) << "?" << m;
      }
    }
    ASSERT_EQ(runs.state.unifications.size(), written.state.unifications.size());
    for (std::size_t k = 0; k < runs.state.unifications.size(); ++k) {
      EXPECT_EQ(runs.state.unifications[k].objectIn.lhs, written.state.unifications[k].objectIn.lhs) << k;
      EXPECT_EQ(runs.state.unifications[k].objectIn.rhs, written.state.unifications[k].objectIn.rhs) << k;
      EXPECT_EQ(runs.state.unifications[k].contextOf.blockedBy, written.state.unifications[k].contextOf.blockedBy) << k;
    }
  }
}

TEST_F(SolverTestUnification, PostponedConstraintWakesWhenItsMetaIsSolved) {
  // #a: ?0 ~ f (waits: ?0 is applied to a repeated variable, so not a
  // pattern) and #b: ?1 ~ Nat. The solver loop attempts #a, blocks it,
  // solves #b, and retries #a only once ?0 is solved by a third one.
  Ctx ctx = context({"x"});
  MetaID m0 = newMeta(context({"a", "b"}));
  attempt(meta(m0.id, {ex(var(0)), ex(var(0))}), freeVar("f"), ctx);
  ASSERT_EQ(store().size(), 1u);
  tc.runUnificationSolver({});
  EXPECT_EQ(store().size(), 1u);  // still blocked: nothing solved
  // Solving ?0 elsewhere wakes it; it then holds.
  tc.solveMeta(m0, IxExpr::FreeVar({}, Syntax::Identifier{Syntax::Module::User, "f"}), {});
  tc.runUnificationSolver(MetaSet{m0});
  EXPECT_TRUE(store().empty());
}

} // namespace
} // namespace Torvane::SolverTest
