// The index solver and the instance solver on small constraint sets.
#include <gtest/gtest.h>

#include "SolverTestChecker.hpp"
#include "Torvane/Compile/Type/Constraint/IndexSolver.hpp"
#include "Torvane/Compile/Type/Constraint/InstanceSolver.hpp"
#include "Torvane/Compile/Type/Errors.hpp"

namespace Torvane::SolverTest {
namespace {

using Compile::Type::Constraint::IndexSolver::solveIndexConstraint;
using Compile::Type::Constraint::InstanceSolver::resolveInstance;
using Syntax::BuiltinType;

// Calls the index solver and the instance solver directly on hand-built constraints and checks
// what they leave in a test checker. A test builds a goal, wraps it in a constraint that has its
// own unsolved solution meta, and hands it straight to a solver without storing it first, so
// whatever then sits in the instance store was put there by the solver. The outcomes are a solved
// solution meta, a constraint put back with the metas it waits on, or a compile error, which is
// turned into text for matching. Metas and the store last for a whole test, so tests that run
// several cases clear the store where a leftover would spoil a count. Two tests need no checker,
// as they exercise predicates on goals and candidates alone.
struct SolverTestInstances : ::testing::Test {
  // The default argument makes this a default constructor, which the test framework needs to
  // create the fixture. Full detail is the default because some tests look for log lines written
  // while candidates are tried.
  explicit SolverTestInstances(Torvane::Prelude::LoggingLevel level = Torvane::Prelude::LoggingLevel::MaxDetail) : tc(level) {}

  Checker tc;

  // The type is the level 0 universe whatever the meta stands for, so a test may use one as a
  // type, a size or a value.
  MetaID newMeta(const Ctx& ctx = {}) { return tc.freshMeta({}, IxExpr::Universe({}, Syntax::UniverseLevel{0}), ctx).first; }

  // An instance constraint with a fresh solution meta.
  InstanceWithContext<B> constraint(const Val& goal, const Ctx& ctx = {}) {
    // The solution meta gets the same bound context as the constraint, so a solution may mention
    // the variables the goal is stated over.
    MetaID solution = newMeta(ctx);
    // The origin is filler: the tests check solutions, blocking and error names, and do not depend
    // on what it says.
    InstanceConstraintOrigin<B> origin{IxExpr::FreeVar({}, Syntax::Identifier{Syntax::Module::User, "f"}), {}, IxExpr::Universe({}, {}),
                                       IxExpr::Universe({}, {})};
    return InstanceWithContext<B>{InstanceConstraint<B>{origin, solution, Syntax::Relevance::Relevant, goal}, tc.freshContext(ctx)};
  }

  // The kind of failure an action raises: "DevError", the typing error's
  // text form, or "" for none.
  template <class F>
  std::string failure(F&& action) {
    // Other exceptions pass through and fail the test. An action that raises nothing gives the
    // empty text, in which no error name can be found, so a test that expects an error also fails
    // when none comes.
    try {
      action();
    } catch (const Compile::Error::CompileErrorException& e) {
      if (e.error().get_if<Compile::Error::DevError>()) return "DevError";
      // The text form names the error's constructor and its fields, so callers search it for a
      // part such as a name and do not compare it whole.
      if (auto t = e.error().get_if<Compile::Error::TypingError>()) return t->error->show(0);
      return "other";
    }
    return "";
  }
};

// ---- Index solver ----------------------------------------------------------------------

Val indexType(Val size) {
  // The size is explicit but irrelevant, so the argument is built with its relevance spelled out.
  return type(BuiltinType::Index, {Syntax::mkArg(Syntax::Provenance{}, Syntax::Visibility::Explicit(), Syntax::Relevance::Irrelevant, size)});
}
// The spine is an implicit type, then the value and the domain. The type stays Nat even where the
// domain is Int, Rat or a type without literals; the cases differ in the two explicit arguments.
Val inDomain(Val value, Val domain) {
  return Val::VBuiltin(B::NatInDomainConstraint(), {im(type(BuiltinType::Nat)), ex(std::move(value)), ex(std::move(domain))});
}

// Index 4 holds 0 to 3, so 3 is the largest value that fits. Success leaves no constraint behind
// and gives the solution meta the unit value as its evidence.
TEST_F(SolverTestInstances, IndexLiteralBelowItsSizeHoldsWithTheUnitValue) {
  auto k = constraint(inDomain(natLit(3), indexType(natLit(4))));
  solveIndexConstraint<Checker, B>(tc, k);
  EXPECT_TRUE(tc.state.instances.empty());
  auto sol = tc.lookupMetaSolution(k.objectIn.instanceSolutionMeta);
  ASSERT_TRUE(sol);
  EXPECT_EQ(sol->normalised, Val::VBuiltin(B(Syntax::BuiltinConstructor::LUnit())));
  EXPECT_TRUE(tc.logged("Forced:"));
}

TEST_F(SolverTestInstances, IndexBoundsRefused) {
  struct Case {
    std::int64_t value, size;
  };
  // The bound is strict: 4 is the first value too big for size 4, and size 0 has no values, so
  // even 0 is refused.
  for (Case c : {Case{4, 4}, Case{0, 0}, Case{9, 2}}) {
    auto k = constraint(inDomain(natLit(c.value), indexType(natLit(c.size))));
    std::string text = failure([&] { solveIndexConstraint<Checker, B>(tc, k); });
    EXPECT_NE(text.find("FailedIndexConstraintTooBig"), std::string::npos) << text;
    // The error lists the value before the size. The pair 9 and 2 is the one that pins this order,
    // since the other two pairs are equal; the leading space keeps a longer number from matching
    // by its last digit.
    EXPECT_NE(text.find(" " + std::to_string(c.value) + " " + std::to_string(c.size)), std::string::npos) << text;
  }
}

// The value is an unsolved meta, yet the constraint is solved at once: for these domains the
// solver must not wait to learn the value.
TEST_F(SolverTestInstances, NumericDomainsHoldWhateverTheValue) {
  for (BuiltinType t : {BuiltinType::Nat, BuiltinType::Int, BuiltinType::Rat}) {
    auto k = constraint(inDomain(meta(newMeta().id), type(t)));
    solveIndexConstraint<Checker, B>(tc, k);
    EXPECT_TRUE(tc.lookupMetaSolution(k.objectIn.instanceSolutionMeta));
  }
  // The store is not cleared inside the loop, so this one check covers all three types.
  EXPECT_TRUE(tc.state.instances.empty());
}

// The solver waits for what it needs next: the domain, then the size inside it, then the value.
// Waiting on more than that would wake the constraint when it still could not move on.
TEST_F(SolverTestInstances, IndexConstraintBlocksOnExactlyOneMeta) {
  MetaID domain = newMeta(), size = newMeta(), value = newMeta();
  struct Case {
    Val goal;
    MetaID waitsOn;
  };
  // In the second case both value and size are unsolved, but the size alone is waited on. In the
  // third the size is 5, so the value is what is missing.
  std::vector<Case> cases{{inDomain(natLit(1), meta(domain.id)), domain},
                          {inDomain(meta(value.id), indexType(meta(size.id))), size},
                          {inDomain(meta(value.id), indexType(natLit(5))), value}};
  for (const auto& c : cases) {
    // The previous case left its blocked constraint in the store, which would break the count of
    // one below.
    tc.state.instances.clear();
    auto k = constraint(c.goal);
    solveIndexConstraint<Checker, B>(tc, k);
    ASSERT_EQ(tc.state.instances.size(), 1u);
    EXPECT_EQ(tc.state.instances[0].contextOf.blockedBy, MetaSet{c.waitsOn});
    // A constraint that is put back keeps its identifier, so it is the same constraint waiting and
    // not a new one.
    EXPECT_EQ(tc.state.instances[0].contextOf.constraintID, k.contextOf.constraintID);
  }
}

// No later solving can turn the bound variable n into a number, so waiting would be pointless and
// the solver raises an error. That outcome comes first even though the value is also unknown.
TEST_F(SolverTestInstances, IndexOfAVariableSizeIsUnknownEvenForAMetaValue) {
  Ctx ctx = context({"n"});
  auto k = constraint(inDomain(meta(newMeta().id), indexType(var(0))), ctx);
  std::string text = failure([&] { solveIndexConstraint<Checker, B>(tc, k); });
  EXPECT_NE(text.find("FailedIndexConstraintUnknown"), std::string::npos) << text;
}

TEST_F(SolverTestInstances, SolvedSizeIsSubstitutedBeforeTheCheck) {
  MetaID size = newMeta();
  // The goals below still mention the meta and not 10, so the checks of 7 and 12 against the size
  // work only if the solver looks the solution up.
  tc.solveMeta(size, IxExpr::Builtin({}, B(Syntax::BuiltinConstructor::LNat(10))), {});
  auto holds = constraint(inDomain(natLit(7), indexType(meta(size.id))));
  solveIndexConstraint<Checker, B>(tc, holds);
  EXPECT_TRUE(tc.lookupMetaSolution(holds.objectIn.instanceSolutionMeta));
  auto tooBig = constraint(inDomain(natLit(12), indexType(meta(size.id))));
  EXPECT_NE(failure([&] { solveIndexConstraint<Checker, B>(tc, tooBig); }).find("TooBig"), std::string::npos);
}

TEST_F(SolverTestInstances, IndexLiteralDomainIsTheSizeItself) {
  // The index-literal constructor states its domain with the size, a
  // natural number: a literal size bounds the value, a meta size blocks.
  auto holds = constraint(inDomain(natLit(2), natLit(3)));
  solveIndexConstraint<Checker, B>(tc, holds);
  EXPECT_TRUE(tc.lookupMetaSolution(holds.objectIn.instanceSolutionMeta));
  // Against a bare size of 3, the value 2 passed and 3 is refused, the same strict bound as for an
  // index type.
  auto refused = constraint(inDomain(natLit(3), natLit(3)));
  EXPECT_NE(failure([&] { solveIndexConstraint<Checker, B>(tc, refused); }).find("FailedIndexConstraintTooBig"), std::string::npos);
  MetaID size = newMeta();
  auto waits = constraint(inDomain(natLit(3), meta(size.id)));
  solveIndexConstraint<Checker, B>(tc, waits);
  // The store was not cleared in this test, so a count of one also shows that the solved and the
  // refused constraint were not put back.
  ASSERT_EQ(tc.state.instances.size(), 1u);
  EXPECT_EQ(tc.state.instances[0].contextOf.blockedBy, MetaSet{size});
}

TEST_F(SolverTestInstances, DomainWithoutNaturalLiteralsWaitsForGood) {
  // The literal's HasNatLits constraint over the same type reports it.
  for (BuiltinType t : {BuiltinType::Bool, BuiltinType::Unit}) {
    tc.state.instances.clear();
    auto k = constraint(inDomain(natLit(1), type(t)));
    solveIndexConstraint<Checker, B>(tc, k);
    ASSERT_EQ(tc.state.instances.size(), 1u);
    // An empty set is not the same as no set. A constraint without a set is free to be tried,
    // while one blocked on an empty set has no meta that could wake it.
    EXPECT_EQ(tc.state.instances[0].contextOf.blockedBy, MetaSet{});
    EXPECT_FALSE(tc.lookupMetaSolution(k.objectIn.instanceSolutionMeta));
  }
}

// Unlike Bool or Unit above, a domain that is the bound variable A is reported here by an error
// and not left waiting. The context must bind A, because the goal refers to it as level 0.
TEST_F(SolverTestInstances, DomainThatIsATypeVariableIsUnsolved) {
  auto k = constraint(inDomain(natLit(1), var(0)), context({"A"}));
  std::string text = failure([&] { solveIndexConstraint<Checker, B>(tc, k); });
  EXPECT_NE(text.find("UnsolvedConstraints"), std::string::npos) << text;
}

// The goal has a value but no domain. Such a goal is not something a user's program can be blamed
// for, so it must not come out as a typing error.
TEST_F(SolverTestInstances, MalformedDomainConstraintsAreDeveloperErrors) {
  auto oneArgument = constraint(Val::VBuiltin(B::NatInDomainConstraint(), {ex(natLit(1))}));
  EXPECT_EQ(failure([&] { solveIndexConstraint<Checker, B>(tc, oneArgument); }), "DevError");
}

// ---- Instance solver -------------------------------------------------------------------

IxExpr ixType(BuiltinType t) { return IxExpr::Builtin({}, B(t)); }
// Builds a class application as an expression, the form candidates take in the table. classGoal
// below builds the same thing as a value, the form of a goal; the argument order is kept in both.
IxExpr classApp(Syntax::TypeClass tc, std::vector<IxExpr> args) {
  std::vector<Syntax::Arg<Ix, B>> as;
  for (auto& a : args) as.push_back(Syntax::explicitArg(std::move(a)));
  return IxExpr::App({}, IxExpr::Builtin({}, B(tc)), std::move(as));
}
IxExpr addImpl(Syntax::AddDomain d) { return IxExpr::Builtin({}, B(Syntax::BuiltinFunction::Add(d))); }
Val classGoal(Syntax::TypeClass tc, std::vector<Val> args) {
  Spine<B> spine;
  for (auto& a : args) spine.push_back(ex(std::move(a)));
  return Val::VBuiltin(B(tc), std::move(spine));
}

using Table = std::map<B, std::vector<InstanceCandidate<B>>>;

// Candidates are looked up by class. Each pairs the class application it proves with its
// implementation, and neither has binders of its own, so a trial comes down to matching three
// arguments.
Table addTable() {
  auto nat = ixType(BuiltinType::Nat);
  auto rat = ixType(BuiltinType::Rat);
  return Table{{B(Syntax::TypeClass::HasAdd()),
                {InstanceCandidate<B>{classApp(Syntax::TypeClass::HasAdd(), {nat, nat, nat}), addImpl(Syntax::AddDomain::AddNat)},
                 InstanceCandidate<B>{classApp(Syntax::TypeClass::HasAdd(), {rat, rat, rat}), addImpl(Syntax::AddDomain::AddRat)}}}};
}

// The goal is HasAdd ?m Nat Nat. The Rat candidate fails on the second argument, which leaves Nat,
// and adopting it also solves ?m to Nat.
TEST_F(SolverTestInstances, SingleSurvivorIsAdopted) {
  MetaID m = newMeta();
  auto k = constraint(classGoal(Syntax::TypeClass::HasAdd(), {meta(m.id), type(BuiltinType::Nat), type(BuiltinType::Nat)}));
  resolveInstance<Checker, B>(tc, addTable(), k);
  auto sol = tc.lookupMetaSolution(k.objectIn.instanceSolutionMeta);
  ASSERT_TRUE(sol);
  EXPECT_EQ(sol->unnormalised, addImpl(Syntax::AddDomain::AddNat));
  ASSERT_TRUE(tc.lookupMetaSolution(m));
  EXPECT_EQ(tc.lookupMetaSolution(m)->normalised, type(BuiltinType::Nat));
  // The matching of arguments is finished as part of the adoption, so no unification is left for a
  // later run.
  EXPECT_TRUE(tc.state.unifications.empty());
  EXPECT_TRUE(tc.logged("Rejecting"));
  EXPECT_TRUE(tc.logged("Accepting only remaining candidate:"));
}

TEST_F(SolverTestInstances, NoSurvivorFailsWithEveryCandidateTried) {
  auto k = constraint(classGoal(Syntax::TypeClass::HasAdd(), {type(BuiltinType::Int), type(BuiltinType::Int), type(BuiltinType::Int)}));
  // Counted after the constraint is made, so its own solution meta is included and a difference
  // could come only from the trials.
  auto before = tc.state.metas.size();
  std::string text = failure([&] { resolveInstance<Checker, B>(tc, addTable(), k); });
  EXPECT_NE(text.find("FailedInstanceConstraint"), std::string::npos) << text;
  EXPECT_NE(text.find("AddNat"), std::string::npos) << text;
  EXPECT_NE(text.find("AddRat"), std::string::npos) << text;
  EXPECT_EQ(tc.state.metas.size(), before);  // trials leave no trace
  // A class without table entries or bound variables: the list is empty.
  auto none = constraint(classGoal(Syntax::TypeClass::HasMul(), {type(BuiltinType::Int)}));
  text = failure([&] { resolveInstance<Checker, B>(tc, addTable(), none); });
  EXPECT_NE(text.find("FailedInstanceConstraint"), std::string::npos) << text;
  EXPECT_NE(text.find("[]"), std::string::npos) << text;
}

// A sub-goal restates a goal when replacing metas by metas, one to one and the same way
// everywhere, turns the goal into it. These predicates need no checker, so the metas are just
// numbers.
TEST(SolverTestRestatedGoals, SubGoalOverARenamingOfTheMetasRestatesTheGoal) {
  namespace D = Compile::Type::Constraint::InstanceSolver::detail;
  using Compile::Type::Constraint::Core::parseInstanceGoal;
  auto vec = [](Val a, Val n) { return type(BuiltinType::Vector, {ex(std::move(a)), ex(std::move(n))}); };
  auto add = [](Val a, Val b, Val c) { return classGoal(Syntax::TypeClass::HasAdd(), {std::move(a), std::move(b), std::move(c)}); };
  // The goal is HasAdd (Vector ?1 ?2) ?1 ?3. The element ?1 occurs twice, which is what lets the
  // cases below test that the renaming is consistent.
  auto goal = parseInstanceGoal<B>(add(vec(meta(1), meta(2)), meta(1), meta(3)));
  EXPECT_TRUE(D::mayBeRestated<B>(goal));
  // The element again, over fresh metas (the size shared or not): restated.
  EXPECT_TRUE(D::restatesGoal<B>(goal, add(vec(meta(7), meta(2)), meta(7), meta(8))));
  // Here ?1 goes to ?7, ?2 to ?9 and ?3 to ?8. The case before kept ?2 as it was, which is also a
  // valid renaming.
  EXPECT_TRUE(D::restatesGoal<B>(goal, add(vec(meta(7), meta(9)), meta(7), meta(8))));
  // Not one to one, or another shape: not restated.
  EXPECT_FALSE(D::restatesGoal<B>(goal, add(vec(meta(7), meta(2)), meta(8), meta(9))));
  // ?1 and ?2 would both become ?7, so the renaming could not be undone.
  EXPECT_FALSE(D::restatesGoal<B>(goal, add(vec(meta(7), meta(7)), meta(7), meta(8))));
  // ?1 becomes ?7 inside the vector but Rat outside it, and Rat is not a meta at all.
  EXPECT_FALSE(D::restatesGoal<B>(goal, add(vec(meta(7), meta(2)), type(BuiltinType::Rat), meta(8))));
  // A goal of metas alone waits: its sub-goals over fresh metas are normal.
  EXPECT_FALSE(D::mayBeRestated<B>(parseInstanceGoal<B>(add(meta(1), meta(2), meta(3)))));
}

// With all three arguments unsolved, both the Nat and the Rat candidate fit. Choosing either would
// be a guess, so the constraint goes back to the store under its old identifier.
TEST_F(SolverTestInstances, SeveralSurvivorsDeferOnTheUnsolvedMetas) {
  MetaID a = newMeta(), b = newMeta(), c = newMeta();
  auto k = constraint(classGoal(Syntax::TypeClass::HasAdd(), {meta(a.id), meta(b.id), meta(c.id)}));
  resolveInstance<Checker, B>(tc, addTable(), k);
  ASSERT_EQ(tc.state.instances.size(), 1u);
  const auto& again = tc.state.instances[0];
  EXPECT_EQ(again.contextOf.constraintID, k.contextOf.constraintID);
  // The set holds the constraint's own solution meta as well as the goal's three, so solving any
  // one of the four wakes it.
  EXPECT_EQ(again.contextOf.blockedBy, (MetaSet{a, b, c, k.objectIn.instanceSolutionMeta}));
  // Both trials gave this meta a type while they ran; neither solution may outlast its trial.
  EXPECT_FALSE(tc.lookupMetaSolution(a));
  EXPECT_TRUE(tc.logged("Multiple possible candidates found so deferring."));
}

TEST_F(SolverTestInstances, BoundVariableOfTheClassIsACandidateToo) {
  auto nat = ixType(BuiltinType::Nat);
  // The instance visibility is what offers the variable as a candidate. Its type is the class
  // application itself, equal to that of the table's Nat entry.
  Ctx ctx = Ctx{}.push(binder("inst", classApp(Syntax::TypeClass::HasAdd(), {nat, nat, nat}), Syntax::Visibility::Instance()));
  auto k = constraint(classGoal(Syntax::TypeClass::HasAdd(), {type(BuiltinType::Nat), type(BuiltinType::Nat), type(BuiltinType::Nat)}), ctx);
  resolveInstance<Checker, B>(tc, addTable(), k);
  // The table's Nat candidate and the bound variable both fit: deferred.
  ASSERT_EQ(tc.state.instances.size(), 1u);
  EXPECT_FALSE(tc.lookupMetaSolution(k.objectIn.instanceSolutionMeta));
  // Alone, the bound variable is chosen.
  tc.state.instances.clear();
  // The same constraint can be tried again because deferring left its solution meta unsolved. With
  // an empty table there is no rival, so nothing is ambiguous.
  resolveInstance<Checker, B>(tc, Table{}, k);
  auto sol = tc.lookupMetaSolution(k.objectIn.instanceSolutionMeta);
  ASSERT_TRUE(sol);
}

TEST_F(SolverTestInstances, TelescopeLeavesSubInstancesInTheStore) {
  // {{HasAdd Nat Nat Nat}} -> HasAdd Rat Rat Rat, implemented by \inst. AddRat.
  auto nat = ixType(BuiltinType::Nat);
  auto rat = ixType(BuiltinType::Rat);
  // One binder serves both the candidate's type and its implementation, so the two take the same
  // instance argument.
  auto instBinder = binder("i", classApp(Syntax::TypeClass::HasAdd(), {nat, nat, nat}), Syntax::Visibility::Instance());
  Table table{{B(Syntax::TypeClass::HasAdd()),
               {InstanceCandidate<B>{IxExpr::Pi({}, instBinder, classApp(Syntax::TypeClass::HasAdd(), {rat, rat, rat})),
                                     IxExpr::Lam({}, instBinder, addImpl(Syntax::AddDomain::AddRat))}}}};
  auto k = constraint(classGoal(Syntax::TypeClass::HasAdd(), {type(BuiltinType::Rat), type(BuiltinType::Rat), type(BuiltinType::Rat)}));
  resolveInstance<Checker, B>(tc, table, k);
  EXPECT_TRUE(tc.lookupMetaSolution(k.objectIn.instanceSolutionMeta));
  // The Rat goal is already solved while its premise is still open. What remains is the premise
  // HasAdd Nat Nat Nat as a constraint of its own, for a later run to solve.
  ASSERT_EQ(tc.state.instances.size(), 1u);
  EXPECT_EQ(tc.state.instances[0].objectIn.instanceGoal,
            classGoal(Syntax::TypeClass::HasAdd(), {type(BuiltinType::Nat), type(BuiltinType::Nat), type(BuiltinType::Nat)}));
}

// The solver can fill implicit and instance binders itself, but an explicit one has no source for
// its argument. The candidate is therefore malformed, and the whole check stops instead of this
// candidate merely being rejected, even though its result matches the goal.
TEST_F(SolverTestInstances, ExplicitBinderInACandidateEndsTheCheck) {
  auto nat = ixType(BuiltinType::Nat);
  auto explicitBinder = binder("x", nat);
  Table table{{B(Syntax::TypeClass::HasAdd()),
               {InstanceCandidate<B>{IxExpr::Pi({}, explicitBinder, classApp(Syntax::TypeClass::HasAdd(), {nat, nat, nat})),
                                     IxExpr::Lam({}, explicitBinder, addImpl(Syntax::AddDomain::AddNat))}}}};
  auto k = constraint(classGoal(Syntax::TypeClass::HasAdd(), {type(BuiltinType::Nat), type(BuiltinType::Nat), type(BuiltinType::Nat)}));
  EXPECT_EQ(failure([&] { resolveInstance<Checker, B>(tc, table, k); }), "DevError");
}

// ---- Candidates rejected without a trial ----------------------------------------------

TEST(SolverTestInstanceClashes, ClashIsADifferentRigidHeadInSomeArgument) {
  using Compile::Type::Constraint::InstanceSolver::detail::candidateClashesWithGoal;
  using Syntax::TypeClass;
  auto nat = ixType(BuiltinType::Nat);
  auto rat = ixType(BuiltinType::Rat);
  // The value passed in must have a builtin at its head, as those from classGoal do, because the
  // result of asBuiltin is used without a test.
  auto goalOf = [](const Val& v) {
    return InstanceGoal<B>{Ctx{}, v.asBuiltin()->builtin, v.asBuiltin()->spine};
  };
  // forallT {n : Nat} . HasNatLits (Index n)
  auto indexCandidate = IxExpr::Pi(
      {}, binder("n", nat, Syntax::Visibility::Implicit()),
      classApp(TypeClass::HasNatLits(),
               {IxExpr::App({}, ixType(BuiltinType::Index), {Syntax::explicitArg(IxExpr::BoundVar({}, Ix(0)))})}));
  // This is 1 + ?7, which cannot reduce until ?7 is solved. Its head is a function and not a fixed
  // constructor, so it must not count as different from Nat.
  auto addNatArg = Val::VBuiltin(B(Syntax::BuiltinFunction::Add(Syntax::AddDomain::AddNat)), {ex(natLit(1)), ex(meta(7))});
  struct Case {
    const char* what;
    Val goal;
    IxExpr candidate;
    bool clashes;
  };
  // In the second case ?1 against Rat decides nothing, but Nat against Rat in the next argument is
  // enough. In the third, Rat is compared with Index beneath the binder for n. The last two cases
  // stay false although Int and Nat differ, because the candidate's shape or class already takes
  // them out of this shortcut.
  const std::vector<Case> cases{
      {"every argument differs", classGoal(TypeClass::HasAdd(), {type(BuiltinType::Int), type(BuiltinType::Int), type(BuiltinType::Int)}),
       classApp(TypeClass::HasAdd(), {nat, nat, nat}), true},
      {"one argument differs", classGoal(TypeClass::HasAdd(), {meta(1), type(BuiltinType::Nat), type(BuiltinType::Nat)}),
       classApp(TypeClass::HasAdd(), {rat, rat, rat}), true},
      {"under the candidate's telescope", classGoal(TypeClass::HasNatLits(), {type(BuiltinType::Rat)}), indexCandidate, true},
      {"a meta may become anything", classGoal(TypeClass::HasAdd(), {meta(1), meta(2), meta(3)}),
       classApp(TypeClass::HasAdd(), {nat, nat, nat}), false},
      {"the same types", classGoal(TypeClass::HasAdd(), {type(BuiltinType::Nat), type(BuiltinType::Nat), type(BuiltinType::Nat)}),
       classApp(TypeClass::HasAdd(), {nat, nat, nat}), false},
      {"a stuck function may still reduce", classGoal(TypeClass::HasNatLits(), {addNatArg}),
       classApp(TypeClass::HasNatLits(), {nat}), false},
      {"an explicit binder is left to the trial", classGoal(TypeClass::HasAdd(), {type(BuiltinType::Int), type(BuiltinType::Int), type(BuiltinType::Int)}),
       IxExpr::Pi({}, binder("x", nat), classApp(TypeClass::HasAdd(), {nat, nat, nat})), false},
      {"another class is left to the trial", classGoal(TypeClass::HasMul(), {type(BuiltinType::Int), type(BuiltinType::Int), type(BuiltinType::Int)}),
       classApp(TypeClass::HasAdd(), {nat, nat, nat}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(candidateClashesWithGoal<B>(goalOf(c.goal), c.candidate), c.clashes) << c.what;
}

// The same checker with a log that hides the trials, so candidates that
// clash with the goal are rejected without one.
struct SolverTestInstancesQuiet : SolverTestInstances {
  // Tests on this fixture should compare outcomes and not look for the log lines of trials, which
  // this level hides.
  SolverTestInstancesQuiet() : SolverTestInstances(Torvane::Prelude::LoggingLevel::MinDetail) {}
};

TEST_F(SolverTestInstancesQuiet, OutcomesMatchTheTrialsWhenTheLogHidesThem) {
  // One candidate fits: adopted, as after the trials.
  MetaID m = newMeta();
  // The same goal as in SingleSurvivorIsAdopted. Rat can be dropped on sight, but the Nat
  // candidate still has to be matched for real, since that is what solves ?m.
  auto k = constraint(classGoal(Syntax::TypeClass::HasAdd(), {meta(m.id), type(BuiltinType::Nat), type(BuiltinType::Nat)}));
  resolveInstance<Checker, B>(tc, addTable(), k);
  auto sol = tc.lookupMetaSolution(k.objectIn.instanceSolutionMeta);
  ASSERT_TRUE(sol);
  EXPECT_EQ(sol->unnormalised, addImpl(Syntax::AddDomain::AddNat));
  ASSERT_TRUE(tc.lookupMetaSolution(m));
  EXPECT_EQ(tc.lookupMetaSolution(m)->normalised, type(BuiltinType::Nat));
  EXPECT_TRUE(tc.state.unifications.empty());
  // None fits: the failure still lists every candidate.
  auto none = constraint(classGoal(Syntax::TypeClass::HasAdd(), {type(BuiltinType::Int), type(BuiltinType::Int), type(BuiltinType::Int)}));
  auto before = tc.state.metas.size();
  // Both candidates clash with Int and are dropped early, yet they must still be recorded, or the
  // user would see an error with an empty list.
  const std::string text = failure([&] { resolveInstance<Checker, B>(tc, addTable(), none); });
  EXPECT_NE(text.find("FailedInstanceConstraint"), std::string::npos) << text;
  EXPECT_NE(text.find("AddNat"), std::string::npos) << text;
  EXPECT_NE(text.find("AddRat"), std::string::npos) << text;
  EXPECT_EQ(tc.state.metas.size(), before);
}

} // namespace
} // namespace Torvane::SolverTest
