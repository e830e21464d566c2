/*
 * Checks the patterns that recognise and build applications of builtin functions. A match returns
 * an optional holding the parts, and is empty when the shape is wrong. The first two tests feed
 * matchers tables of good and bad shapes, and the last one builds expressions, matches them back
 * and looks at the provenance on each part. The expressions come from CoreFixtures, whose builders
 * leave provenance empty unless it is passed in.
 */
#include "Torvane/Expr/BuiltinPatterns.hpp"

#include <gtest/gtest.h>

#include "CoreFixtures.hpp"

namespace {

using namespace CoreFixtures;
using namespace Torvane::Expr::BuiltinPatterns;
using Torvane::Syntax::Quantifier;

E fn(BuiltinFunction f, Provenance p = {}) { return bi(Builtin(f), p); }
// The binder's type does not matter to the quantifier patterns, so Type 0 serves for all rows.
E lamOver(E body) { return lam(type0(), std::move(body)); }

TEST(FunctionPatterns, MatchersOnWellAndIllShapedApplications) {
  const E andOne = app(fn(BuiltinFunction::And()), {bv(0)});
  // And is matched by its head alone: one, two or three arguments are all accepted, and a caller
  // that needs exactly two has to check the count itself.
  const E andThree = app(fn(BuiltinFunction::And()), {bv(0), bv(1), bv(2)});
  const E addApp = app(fn(BuiltinFunction::Add(Torvane::Syntax::AddDomain::AddNat)), {bv(0), bv(1)});
  const E forall = app(fn(BuiltinFunction::Quantifier(Quantifier::Forall)), {lamOver(bv(0))});
  const E exists = app(fn(BuiltinFunction::Quantifier(Quantifier::Exists)), {lamOver(bv(0))});
  // isBooleanOp2 also serves as the expected answer for BuiltinFunctionExpr, as both accept a
  // builtin function applied to arguments whatever the function is.
  struct Case {
    std::string name;
    E expr;
    bool isAnd, isBooleanOp2, isQuantifier, isForall, isExists;
  };
  // A quantifier needs exactly one argument, explicit and relevant, that is a lambda. Rows that
  // break this still match the general patterns. Adding an argument to andOne by a second
  // application gives a nested node whose head is no builtin, so even AndExpr refuses it.
  const std::vector<Case> cases = {
      {"And of one argument", andOne, true, true, false, false, false},
      {"And of three arguments", andThree, true, true, false, false, false},
      {"Add matches BooleanOp2Expr too", addApp, false, true, false, false, false},
      {"a universal", forall, false, true, true, true, false},
      {"an existential", exists, false, true, true, false, true},
      {"quantifier of two arguments",
       app(fn(BuiltinFunction::Quantifier(Quantifier::Forall)), {lamOver(bv(0)), lamOver(bv(0))}), false, true, false,
       false, false},
      {"quantifier of an implicit lambda",
       appArgs(fn(BuiltinFunction::Quantifier(Quantifier::Forall)), {arg(lamOver(bv(0)), Visibility::Implicit())}),
       false, true, false, false, false},
      {"quantifier of an irrelevant lambda",
       appArgs(fn(BuiltinFunction::Quantifier(Quantifier::Forall)),
               {arg(lamOver(bv(0)), Visibility::Explicit(), Relevance::Irrelevant)}),
       false, true, false, false, false},
      {"quantifier of a predicate variable", app(fn(BuiltinFunction::Quantifier(Quantifier::Forall)), {bv(3)}), false,
       true, false, false, false},
      {"application of an application of And", appArgs(andOne, {arg(bv(1))}), false, false, false, false, false},
      {"a builtin type applied", app(bi(Builtin(BuiltinType::List)), {type0()}), false, false, false, false, false},
      {"a variable applied", app(bv(0), {bv(1)}), false, false, false, false, false},
      {"And alone", fn(BuiltinFunction::And()), false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AndExpr::match(c.expr).has_value(), c.isAnd);
    EXPECT_EQ(BooleanOp2Expr::match(c.expr).has_value(), c.isBooleanOp2);
    EXPECT_EQ(BuiltinFunctionExpr::match(c.expr).has_value(), c.isBooleanOp2);
    EXPECT_EQ(QuantifierExpr::match(c.expr).has_value(), c.isQuantifier);
    EXPECT_EQ(ForallExpr::match(c.expr).has_value(), c.isForall);
    EXPECT_EQ(ExistsExpr::match(c.expr).has_value(), c.isExists);
    // No row has Or as its head, so OrExpr must refuse them all, including the two And
    // applications.
    EXPECT_FALSE(OrExpr::match(c.expr).has_value());
  }
}

TEST(FunctionPatterns, IfMatchesItsImplicitTypeArgument) {
  const E ifHead = fn(BuiltinFunction::If());
  struct Case {
    std::string name;
    std::vector<A> args;
    bool matches;
    // The number of arguments left after the type: a type and three more give 3, the type alone
    // gives 0. Rows that do not match never read it.
    std::size_t further;
  };
  // The type must be implicit and relevant, but it may be inserted or written out. An instance
  // argument does not count as implicit.
  const std::vector<Case> cases = {
      {"inserted type", {arg(type0(), Visibility::Implicit(true)), arg(bv(0)), arg(bv(1)), arg(bv(2))}, true, 3},
      {"type not inserted", {arg(type0(), Visibility::Implicit(false)), arg(bv(0))}, true, 1},
      {"only the type", {arg(type0(), Visibility::Implicit(true))}, true, 0},
      {"explicit first argument", {arg(type0()), arg(bv(0))}, false, 0},
      {"instance first argument", {arg(type0(), Visibility::Instance(true)), arg(bv(0))}, false, 0},
      {"irrelevant type", {arg(type0(), Visibility::Implicit(true), Relevance::Irrelevant), arg(bv(0))}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = IfExpr::match(appArgs(ifHead, c.args));
    // An ASSERT, so a wrong answer ends the test before the parts are read.
    ASSERT_EQ(m.has_value(), c.matches);
    if (m) {
      EXPECT_EQ(std::get<1>(*m), type0());
      EXPECT_EQ(std::get<2>(*m).size(), c.further);
    }
  }
}

TEST(FunctionPatterns, BuildersStampTheirProvenanceAndRoundTrip) {
  const Provenance p = prov(5);
  // The first argument has a provenance of its own, different from p, so a builder that restamped
  // its arguments would be caught below.
  const std::vector<A> args = {arg(bv(0), Visibility::Explicit(), Relevance::Relevant, prov(1)), arg(bv(1))};
  const E conj = AndExpr::build<Ix>(p, args);
  EXPECT_EQ(conj.provenance(), p);
  EXPECT_EQ(conj.asApp()->fun.provenance(), p);
  auto m = AndExpr::match(conj);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->first, p);
  EXPECT_EQ(m->second, args);
  EXPECT_EQ(m->second[0].provenance, prov(1));  // arguments are kept as given

  // The type is passed apart from the branches and becomes args[0], an inserted implicit argument
  // stamped with p; the application then has four arguments.
  const E ite = IfExpr::build<Ix>(p, type0(), {arg(bv(0)), arg(bv(1)), arg(bv(2))});
  const auto& typeArg = ite.asApp()->args[0];
  EXPECT_EQ(typeArg.provenance, p);
  EXPECT_EQ(typeArg.visibility, Visibility::Implicit(true));
  EXPECT_EQ(ite.asApp()->fun.provenance(), p);
  EXPECT_TRUE(IfExpr::match(ite));

  const Bd x = binder(bi(Builtin(BuiltinType::Rat)), named("x"));
  // The builder folds binder and body into one lambda and passes that as the only argument. Both
  // the argument and the lambda get p, and the matcher takes the lambda apart again.
  const E q = ExistsExpr::build<Ix>(p, x, bv(0));
  const auto& lamArg = q.asApp()->args[0];
  EXPECT_EQ(lamArg.provenance, p);
  EXPECT_EQ(lamArg.expr.provenance(), p);
  auto qm = QuantifierExpr::match(q);
  ASSERT_TRUE(qm);
  EXPECT_EQ(std::get<1>(*qm), Quantifier::Exists);
  EXPECT_EQ(std::get<2>(*qm), x);
  EXPECT_EQ(std::get<3>(*qm), bv(0));
  EXPECT_FALSE(ForallExpr::match(q));

  using Torvane::Syntax::OrderDomain;
  using Torvane::Syntax::OrderOp;
  // Domain and operator travel inside a single builtin function, so the match has to recover both
  // from the head.
  auto o = OrderExpr::match(OrderExpr::build<Ix>(p, OrderDomain::OrderRat, OrderOp::Lt, args));
  ASSERT_TRUE(o);
  EXPECT_EQ(std::get<1>(*o), OrderDomain::OrderRat);
  EXPECT_EQ(std::get<2>(*o), OrderOp::Lt);
  using Torvane::Syntax::EqualityDomain;
  using Torvane::Syntax::EqualityOp;
  auto eq = EqualityExpr::match(EqualityExpr::build<Ix>(p, EqualityDomain::EqNat, EqualityOp::Neq, args));
  ASSERT_TRUE(eq);
  EXPECT_EQ(std::get<2>(*eq), EqualityOp::Neq);
  EXPECT_FALSE(EqualityExpr::match(conj));
  // Here the function comes before the provenance and is returned first, since the pattern is not
  // tied to one operation.
  auto b2 = BooleanOp2Expr::match(BooleanOp2Expr::build<Ix>(BuiltinFunction::Implies(), p, args));
  ASSERT_TRUE(b2);
  EXPECT_EQ(std::get<0>(*b2), BuiltinFunction::Implies());
  EXPECT_TRUE(ImpliesExpr::match(ImpliesExpr::build<Ix>(p, args)));
  EXPECT_TRUE(NotExpr::match(NotExpr::build<Ix>(p, {arg(bv(0))})));
  // Patterns work over names as well.
  using NE = Torvane::Syntax::Expr<Torvane::Syntax::Name, Builtin>;
  // The variable is the name "x" instead of an index; the builder needs its variable type spelled
  // out because nothing in the arguments fixes it.
  const NE named = OrExpr::build<Torvane::Syntax::Name>(p, {Torvane::Syntax::Arg<Torvane::Syntax::Name, Builtin>{
                                                                p, Visibility::Explicit(), Relevance::Relevant, NE::BoundVar(p, "x")}});
  EXPECT_TRUE(OrExpr::match(named));
}

} // namespace
