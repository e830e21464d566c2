// The linearity and polarity solvers on constraints built by hand: the
// results of the relations, blocking on metas, and the constraints whose
// shape no rule accepts (malformed: a developer error, never a wait on
// nothing).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Fixtures.hpp"
#include "Torvane/Backend/Queries/Error/Errors.hpp"
#include "Torvane/Backend/Queries/Error/Linearity/LinearitySolver.hpp"
#include "Torvane/Backend/Queries/Error/Polarity/PolaritySolver.hpp"

namespace {

using namespace Torvane;
using namespace DiagnosticFixtures;
using Syntax::Quantifier;

// Hands single constraints, built by hand, to the linearity and polarity solvers and looks at what
// each leaves in the checker: a queued unification, a stored constraint blocked on a meta, or a
// raised error. Harness owns a fresh checker, makes metas and constraints in it and reads the
// queued unifications back; the solve overloads pass a constraint to the matching solver. Pure
// functions such as mulLinearity and joinPolarities are also called directly. This helper gives
// each line number a distinct provenance, by which results can be traced to their origin.
Syntax::Provenance prov(std::int32_t line) { return Syntax::mkProvenance({line, 1}, {line, 2}); }

// A checker over B with one instance constraint to hand to the solver.
template <class B>
struct Harness : DiagnosticFixtures::Checker<B> {
  using V = Expr::Normalised::Value<B>;
  using DiagnosticFixtures::Checker<B>::tc;

  // Metas belong to the checker that made them, so a constraint must be built with the same
  // harness that later solves it. The meta has a universe as its type and an empty bound context.
  V meta() {
    auto [m, glued] = Class::freshMeta<B>(tc, {}, Syntax::Expr<Ix, B>::Universe({}, Syntax::UniverseLevel{0}),
                                          Class::TypingBoundCtx<B>{});
    return V::VMeta(m);
  }
  // Wraps a relation and its arguments, all explicit and relevant, as the type of an instance
  // constraint. The last argument is by the tests' convention the result the solver has to
  // determine.
  Class::ContextualisedInstanceConstraint<B> constraint(B relation, std::vector<V> args) {
    Expr::Normalised::Spine<B> spine;
    for (auto& a : args) spine.push_back({{}, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, std::move(a)});
    // Each constraint gets a further meta as its solution, besides those among its arguments,
    // which matters when unsolved metas are counted.
    const Syntax::MetaID solution = meta().asMeta()->meta;
    Compile::Type::Core::ConstraintContext<B> ctx;
    ctx.constraintID = 7;
    ctx.originalProvenance = prov(1);
    ctx.creationProvenance = prov(2);
    return {Compile::Type::Core::InstanceConstraint<B>{{}, solution, Syntax::Relevance::Irrelevant,
                                                       V::VBuiltin(std::move(relation), std::move(spine))},
            ctx};
  }
  // The right-hand sides of the unifications the solver added.
  std::vector<V> unified() {
    // The solver only queues unifications and nothing here runs them, so both sides can be read
    // just as they were added.
    std::vector<V> out;
    for (const auto& u : Class::getActiveUnificationConstraints(tc)) out.push_back(u.objectIn.rhs);
    return out;
  }
  // Reading the left sides as well lets a test pin the direction of a unification, not just its
  // result.
  std::vector<V> unifiedLeft() {
    std::vector<V> out;
    for (const auto& u : Class::getActiveUnificationConstraints(tc)) out.push_back(u.objectIn.lhs);
    return out;
  }
};

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// ---- Linearity ----------------------------------------------------------------------------

using LinV = Expr::Normalised::Value<LinB>;

LinV lit(Lin::Core::Linearity l) { return Lin::Core::VLinearityExpr::build(std::move(l)); }
// The variable has an empty provenance; its name is what the product test reads back.
Lin::Core::Linearity linear(const std::string& x) {
  return Lin::Core::mkLinear(Lin::Core::LinearityProvenance{Lin::Core::QuantifiedVariableProvenance{{}, x}});
}
Lin::Core::Linearity nonLinear(Lin::Core::NonLinearitySource s) { return Lin::Core::mkNonLinear(std::move(s)); }
LinB rel(Lin::Core::LinearityRelation r) { return Lin::Core::relationBuiltin(std::move(r)); }

void solve(Harness<LinB>& h, const Class::ContextualisedInstanceConstraint<LinB>& c) {
  Lin::LinearitySolver::solveLinearityConstraint(h.tc, {}, c);
}

TEST(LinearitySolver, ProductOfTwoLinearQuantitiesRecordsBothOperands) {
  Harness<LinB> h;
  // The result is left unknown, so whatever the solver computes appears as the right side of a
  // unification with it.
  const LinV res = h.meta();
  solve(h, h.constraint(rel(Lin::Core::LinearityRelation::MulLinearity()), {lit(linear("x")), lit(linear("y")), res}));
  ASSERT_EQ(h.unified().size(), 1u);
  const auto l = Lin::Core::VLinearityExpr::match(h.unified()[0]);
  ASSERT_TRUE(l);
  const auto* n = std::get_if<Lin::Core::NonLinear>(&l->value);
  ASSERT_TRUE(n);
  const auto* product = std::get_if<Lin::Core::LinearTimesLinear>(&n->source);
  ASSERT_TRUE(product);
  EXPECT_EQ(product->provenance, prov(1));  // the constraint's original provenance
  EXPECT_EQ(std::get<Lin::Core::QuantifiedVariableProvenance>(product->left.value).variable, "x");
  EXPECT_EQ(std::get<Lin::Core::QuantifiedVariableProvenance>(product->right.value).variable, "y");
  // The constraint's own meta is solved with the unit literal.
  EXPECT_EQ(Class::getUnsolvedMetas(h.tc).size(), 1u);
}

TEST(LinearitySolver, OperationTables) {
  using namespace Lin::LinearitySolver;
  namespace C = Lin::Core;
  // Results are built with this provenance while the expected non-linear values below carry empty
  // ones. The equality used here therefore has to disregard the places recorded in a source and
  // compare its kind.
  const Syntax::Provenance o = prov(3);
  const C::Linearity k = C::mkConstant();
  const C::Linearity x = linear("x");
  const C::Linearity times = nonLinear(C::LinearTimesLinear{{}, {}, {}});
  const C::Linearity divide = nonLinear(C::DivideByLinear{{}, {}});
  struct Case {
    const char* name;
    C::Linearity got;
    C::Linearity expected;
  };
  // Precedence among sources differs by operation. A product keeps the first non-linear operand, a
  // maximum of two different ones the second. Dividing by something linear drops whatever made the
  // numerator non-linear, and a linear base settles a power even when the exponent is already
  // non-linear.
  const Case cases[] = {
      {"mulConstantLinear", mulLinearity(o, k, x), x},
      {"mulNonLinearFirstWins", mulLinearity(o, divide, times), divide},
      {"mulLinearNonLinear", mulLinearity(o, x, times), times},
      {"divByLinearReplacesNumerator", divLinearity(o, times, x), divide},
      {"divByConstant", divLinearity(o, x, k), x},
      {"powLinearBase", powLinearity(o, x, k), nonLinear(C::PowLinearBase{{}, {}})},
      {"powLinearBaseNonLinearExponent", powLinearity(o, x, times), nonLinear(C::PowLinearBase{{}, {}})},
      {"powConstantLinearExponent", powLinearity(o, k, x), nonLinear(C::PowLinearExponent{{}, {}})},
      {"powConstants", powLinearity(o, k, k), k},
      {"maxLinearConstant", maxLinearity(o, x, k), x},
      {"maxDifferentNonLinearKeepsSecond", maxLinearity(o, times, divide), divide},
      {"maxSameNonLinearKeepsFirst", maxLinearity(o, times, times), times},
  };
  for (const Case& c : cases) {
    // The trace names the failing row, since all rows share one expectation.
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.got == c.expected) << C::showLinearity(c.got);
  }
}

TEST(LinearitySolver, NeutralConstantsPassUnknownLinearitiesOnAndOthersBlock) {
  {
    Harness<LinB> h;
    const LinV m = h.meta();
    const LinV res = h.meta();
    // The maximum of a constant and m is m whatever m turns out to be, so the solver can link m to
    // the result without waiting for it.
    solve(h, h.constraint(rel(Lin::Core::LinearityRelation::MaxLinearity()), {lit(Lin::Core::mkConstant()), m, res}));
    ASSERT_EQ(h.unified().size(), 1u);
    // The operand stands on the left and the result on the right.
    EXPECT_TRUE(h.unifiedLeft()[0] == m);
    EXPECT_TRUE(h.unified()[0] == res);
  }
  {
    // A constant base does not decide a power: wait for the exponent.
    Harness<LinB> h;
    const LinV m = h.meta();
    // A linear exponent would make this non-linear and a constant one would not, so unlike in the
    // maximum above the exponent cannot simply be passed on.
    solve(h, h.constraint(rel(Lin::Core::LinearityRelation::PowLinearity()), {lit(Lin::Core::mkConstant()), m, h.meta()}));
    EXPECT_TRUE(h.unified().empty());
    // Instead of a unification, the constraint itself goes back into the checker to be tried again
    // later.
    const auto stored = Class::getActiveInstanceConstraints(h.tc);
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_TRUE(stored[0].contextOf.blockedBy);
    // It waits on the exponent's meta; waiting on the result would not help, since the result is
    // what this constraint should provide.
    EXPECT_TRUE(stored[0].contextOf.blockedBy->contains(m.asMeta()->meta));
  }
}

// A function passed to a function (`applyTwice g x = g (g x)`) keeps its
// type of linearities: the two sides are unified, whatever the position.
TEST(LinearitySolver, FunctionTypesPassThroughFunctionPositionsUnchanged) {
  namespace C = Lin::Core;
  // Domain and codomain differ in linearity, constant against linear in x, so the type is not one
  // that a single linearity could stand for.
  const LinV pi = LinV::VPi({{}, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName("x"), true},
                            Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, lit(C::mkConstant())},
                           lit(linear("x")));
  for (const auto& pos : {Syntax::FunctionPosition::FunctionInput("g", 0), Syntax::FunctionPosition::FunctionOutput("g")}) {
    Harness<LinB> h;
    const LinV res = h.meta();
    solve(h, h.constraint(rel(C::LinearityRelation::FunctionLinearity(pos)), {pi, res}));
    // One unification covers the whole function type; it is not split into domain and codomain.
    ASSERT_EQ(h.unified().size(), 1u);
    EXPECT_TRUE(h.unified()[0].asPi());
    // The direction is the reverse of the maximum's: the result meta is on the left and the
    // function type on the right.
    EXPECT_TRUE(h.unifiedLeft()[0].asMeta());
  }
}

TEST(LinearitySolver, MalformedConstraints) {
  namespace C = Lin::Core;
  const std::string malformed = "Malformed type-class constraint:";
  struct Case {
    const char* name;
    // Each row makes its constraint from the harness it is given, because the metas in it must
    // come from the checker that solves it.
    std::function<Class::ContextualisedInstanceConstraint<LinB>(Harness<LinB>&)> make;
    std::string expected;
  };
  // A function type is neither a linearity literal nor a meta, so arithmetic on it can neither be
  // computed nor wait for anything.
  const LinV pi = LinV::VPi({{}, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName("x"), true},
                            Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, lit(C::mkConstant())},
                           lit(C::mkConstant()));
  // The relations expect fixed numbers of arguments: three for a maximum, operands and result, and
  // two for a function position. The rows go one below and one above these. The last row uses a
  // linearity literal as the head, which fails earlier and with another message.
  const Case cases[] = {
      {"tooFewArguments", [](Harness<LinB>& h) { return h.constraint(rel(C::LinearityRelation::MaxLinearity()), {h.meta(), h.meta()}); }, malformed},
      {"tooManyArguments",
       [](Harness<LinB>& h) {
         return h.constraint(rel(C::LinearityRelation::FunctionLinearity(Syntax::FunctionPosition::FunctionOutput("g"))),
                             {lit(C::mkConstant()), h.meta(), h.meta()});
       },
       malformed},
      {"quantifierWithOneMetaArgument",
       [](Harness<LinB>& h) { return h.constraint(rel(C::LinearityRelation::QuantifierLinearity(Quantifier::Exists)), {h.meta()}); },
       malformed},
      {"arithmeticOverNeitherLiteralsNorMetas",
       [pi](Harness<LinB>& h) { return h.constraint(rel(C::LinearityRelation::MulLinearity()), {pi, pi, h.meta()}); }, malformed},
      {"notARelation",
       [](Harness<LinB>& h) { return h.constraint(C::linearityBuiltin(C::mkConstant()), {h.meta()}); },
       "Unexpected non-type-class instance argument found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness per row keeps metas and stored constraints of one case out of the next.
    Harness<LinB> h;
    // The constraint is made outside devErrorOf, so an error while building it cannot pass for one
    // from the solver.
    const auto k = c.make(h);
    // If nothing is raised the text is empty and the prefix check fails, so a constraint that is
    // silently blocked is caught as well.
    const std::string text = devErrorOf([&] { solve(h, k); });
    EXPECT_TRUE(startsWith(text, c.expected)) << text;
  }
}

// ---- Polarity -----------------------------------------------------------------------------

using PolV = Expr::Normalised::Value<PolB>;

PolV con(Pol::Core::Polarity p) { return Pol::Core::VPolarityExpr::build(std::move(p)); }
// Provenances of polarities form chains linked by shared pointers; this makes the innermost link,
// a quantifier at the given line.
Pol::Core::PolarityProvenancePtr at(std::int64_t line) { return Pol::Core::share(Pol::Core::QuantifierProvenance{prov(line)}); }
Pol::Core::Polarity quantified(Quantifier q, std::int64_t line) { return Pol::Core::mkQuantified(q, at(line)); }
PolB prel(Pol::Core::PolarityRelation r) { return Pol::Core::relationBuiltin(std::move(r)); }

void solve(Harness<PolB>& h, const Class::ContextualisedInstanceConstraint<PolB>& c) {
  Pol::PolaritySolver::solvePolarityConstraint(h.tc, {}, c);
}

TEST(PolaritySolver, NegationFlipsTheQuantifierAndRecordsTheLink) {
  Harness<PolB> h;
  solve(h, h.constraint(prel(Pol::Core::PolarityRelation::NegPolarity()), {con(quantified(Quantifier::Forall, 5)), h.meta()}));
  ASSERT_EQ(h.unified().size(), 1u);
  const auto p = Pol::Core::VPolarityExpr::match(h.unified()[0]);
  ASSERT_TRUE(p);
  const auto& q = std::get<Pol::Core::Quantified>(p->value);
  EXPECT_EQ(q.quantifier, Quantifier::Exists);
  const auto& link = std::get<Pol::Core::NegateProvenance>(q.provenance->value);
  EXPECT_EQ(link.provenance, prov(2));  // the creation provenance
  EXPECT_EQ(std::get<Pol::Core::QuantifierProvenance>(link.inner->value).provenance, prov(5));
}

TEST(PolaritySolver, JoinAndAddQuantifier) {
  using namespace Pol::PolaritySolver;
  namespace C = Pol::Core;
  const C::Polarity a = quantified(Quantifier::Forall, 1);
  const C::Polarity e = quantified(Quantifier::Exists, 2);
  // The universal chain comes first whichever operand holds it.
  const C::Polarity joined = joinPolarities(e, a);
  const auto& parallel = std::get<C::MixedParallel>(joined.value);
  EXPECT_EQ(std::get<C::QuantifierProvenance>(parallel.forallProvenance->value).provenance, prov(1));
  EXPECT_EQ(std::get<C::QuantifierProvenance>(parallel.existsProvenance->value).provenance, prov(2));
  // forall around a parallel mix: the existential chain is the inner one.
  const C::Polarity added = addQuantifier(Quantifier::Forall, prov(9), joined);
  const auto& sequential = std::get<C::MixedSequential>(added.value);
  EXPECT_EQ(sequential.outer, Quantifier::Forall);
  EXPECT_EQ(sequential.outerProvenance, prov(9));
  EXPECT_EQ(std::get<C::QuantifierProvenance>(sequential.inner->value).provenance, prov(2));
  // A quantifier of the same kind brings no alternation, so the result still equals e.
  EXPECT_TRUE(addQuantifier(Quantifier::Exists, prov(9), e) == e);
  // Unquantified is neutral in a join.
  EXPECT_TRUE(joinPolarities(C::mkUnquantified(), e) == e);
}

TEST(PolaritySolver, QuantifiedIfConditionIsAUserError) {
  Harness<PolB> h;
  // The arguments are the condition, the two branches and the result. Both branches are
  // unquantified, so only the condition can cause the error.
  const auto k = h.constraint(prel(Pol::Core::PolarityRelation::IfPolarity()),
                              {con(quantified(Quantifier::Exists, 1)), con(Pol::Core::mkUnquantified()),
                               con(Pol::Core::mkUnquantified()), h.meta()});
  try {
    solve(h, k);
    FAIL() << "no error";
  } catch (const Compile::Error::CompileErrorException& e) {
    const auto* q = e.error().get_if<Compile::Error::QuantifiedIfCondition>();
    ASSERT_TRUE(q);
    // The error carries the context of the constraint, from which the place of the condition can
    // be reported.
    EXPECT_EQ(q->context.creationProvenance, prov(2));
  }
}

// A function passed to a function keeps its type of polarities: the two
// sides are unified, also when the other side is no function type yet.
TEST(PolaritySolver, FunctionTypesPassThroughFunctionPositionsUnchanged) {
  namespace C = Pol::Core;
  const PolV pi = PolV::VPi({{}, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName("x"), true},
                            Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, con(C::mkUnquantified())},
                           con(quantified(Quantifier::Forall, 1)));
  // The first round has an open meta as the result, the second a function type on both sides.
  for (const bool againstPi : {false, true}) {
    Harness<PolB> h;
    const PolV res = againstPi ? pi : h.meta();
    solve(h, h.constraint(prel(C::PolarityRelation::FunctionPolarity(Syntax::FunctionPosition::FunctionInput("g", 0))),
                          {pi, res}));
    // As with linearities, the whole type goes into one unification in both rounds, with the
    // function type on the right.
    ASSERT_EQ(h.unified().size(), 1u);
    EXPECT_TRUE(h.unified()[0].asPi());
  }
}

TEST(PolaritySolver, MalformedConstraints) {
  namespace C = Pol::Core;
  const std::string malformed = "Malformed type-class constraint:";
  const PolV pi = PolV::VPi({{}, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName("x"), true},
                            Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, con(C::mkUnquantified())},
                           con(C::mkUnquantified()));
  // A proper polarity next to a function type shows that one usable operand is not enough.
  const PolV forall = con(quantified(Quantifier::Forall, 1));
  struct Case {
    const char* name;
    std::function<Class::ContextualisedInstanceConstraint<PolB>(Harness<PolB>&)> make;
  };
  // In the rows without a meta only the result is unknown. Waiting on it would never end, since
  // this constraint is what should determine it, so the solver has to raise instead of storing the
  // constraint.
  const Case cases[] = {
      {"tooFewArguments", [](Harness<PolB>& h) { return h.constraint(prel(C::PolarityRelation::MaxPolarity()), {h.meta(), h.meta()}); }},
      {"tooManyArguments",
       [](Harness<PolB>& h) { return h.constraint(prel(C::PolarityRelation::NegPolarity()), {h.meta(), h.meta(), h.meta()}); }},
      // Neither argument is a meta, and no rule applies: nothing could ever
      // unblock the constraint.
      {"maxWithoutAMeta", [pi, forall](Harness<PolB>& h) { return h.constraint(prel(C::PolarityRelation::MaxPolarity()), {forall, pi, h.meta()}); }},
      {"impliesWithoutAMeta",
       [pi](Harness<PolB>& h) { return h.constraint(prel(C::PolarityRelation::ImpliesPolarity()), {pi, pi, h.meta()}); }},
      {"eqWithoutAMeta",
       [pi, forall](Harness<PolB>& h) {
         return h.constraint(prel(C::PolarityRelation::EqPolarity(Syntax::EqualityOp::Eq)), {pi, forall, h.meta()});
       }},
      {"ifWithoutAMeta",
       [pi, forall](Harness<PolB>& h) {
         // The condition is unquantified and so passes the check that raises the user error; the
         // branches are what no rule accepts.
         return h.constraint(prel(C::PolarityRelation::IfPolarity()), {con(C::mkUnquantified()), forall, pi, h.meta()});
       }},
      {"negOfAPolarityApplied",
       [](Harness<PolB>& h) {
         // The head is a polarity, but it is applied to an argument and so is no literal. The meta
         // inside the spine does not count either: filling it in would not make the value a
         // polarity.
         Expr::Normalised::Spine<PolB> spine{{{}, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, h.meta()}};
         return h.constraint(prel(C::PolarityRelation::NegPolarity()),
                             {PolV::VBuiltin(C::polarityBuiltin(C::mkUnquantified()), spine), h.meta()});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness<PolB> h;
    const auto k = c.make(h);
    // An empty text, meaning no error, fails the prefix check too, so each row proves that the
    // solver refused the constraint.
    const std::string text = devErrorOf([&] { solve(h, k); });
    EXPECT_TRUE(startsWith(text, malformed)) << text;
  }
}

} // namespace
