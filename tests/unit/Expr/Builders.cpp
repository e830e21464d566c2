/*
 * Checks the helpers that build core terms against terms assembled by hand. Recipes become
 * expressions only when fromDSL runs them with a provenance, and that provenance must then reach
 * every node, argument and binder. The direct builders for lists and vectors are checked both as
 * expressions, which carry a provenance, and as values, whose arguments have an empty one.
 * Visibility and relevance are compared too, and so are the indices of bound variables.
 */
#include "Torvane/Expr/BuiltinInterface/Builders.hpp"

#include <gtest/gtest.h>

#include "CoreFixtures.hpp"
#include "Torvane/Expr/BuiltinInterface/Patterns.hpp"

namespace {

using namespace CoreFixtures;
using namespace Torvane::Expr::BuiltinInterface;
using Torvane::Expr::DSL::DSLExpr;
using Torvane::Expr::DSL::fromDSL;
using Torvane::Syntax::TypeClass;
using D = DSLExpr<Builtin>;

// Recipes and expected terms share this one provenance, so a node that got a different one shows
// up as a mismatch.
const Provenance p = prov(9);

E b(Builtin x) { return bi(std::move(x), p); }
// The three argument helpers differ only in their kind: er is explicit and relevant, ei explicit
// and irrelevant, ir implicit and relevant. Below, the size in an Index or Vector type is
// irrelevant, and the element type of a list constructor is implicit.
A er(E e) { return arg(std::move(e), Visibility::Explicit(), Relevance::Relevant, p); }
A ei(E e) { return arg(std::move(e), Visibility::Explicit(), Relevance::Irrelevant, p); }
A ir(E e) { return arg(std::move(e), Visibility::Implicit(true), Relevance::Relevant, p); }

// Every node, argument and binder of e carries p.
bool stampedEverywhere(const E& e) {
  // An explicit work list replaces recursion, so the depth of a term does not use up the call
  // stack. Nodes other than applications, Pi and lambda count as leaves: their own provenance is
  // checked and nothing below it.
  std::vector<E> work{e};
  while (!work.empty()) {
    E x = work.back();
    work.pop_back();
    if (x.provenance() != p) return false;
    if (auto a = x.asApp()) {
      work.push_back(a->fun);
      for (const auto& y : a->args) {
        // An argument has a provenance besides that of its expression, so both are checked; the
        // same goes for binders and their types.
        if (y.provenance != p) return false;
        work.push_back(y.expr);
      }
    } else if (auto q = x.asPi()) {
      if (q->binder.provenance != p) return false;
      work.push_back(q->binder.type);
      work.push_back(q->body);
    } else if (auto l = x.asLam()) {
      if (l->binder.provenance != p) return false;
      work.push_back(l->binder.type);
      work.push_back(l->body);
    }
  }
  return true;
}

TEST(Builders, RecipesBuildFlatApplicationsWithTheirArgumentKinds) {
  // Two free-standing variables serve as operands. No recipe in the table puts them under a
  // binder, so they must come out with the indices 0 and 1 they went in with.
  const D x = Torvane::Expr::DSL::toDSL<Builtin>(bv(0, p));
  const D y = Torvane::Expr::DSL::toDSL<Builtin>(bv(1, p));
  const E nat = b(Builtin(BuiltinType::Nat));
  struct Case {
    std::string name;
    D recipe;
    E expected;
  };
  // Each expected term is one application with all its arguments side by side; nested applications
  // of the same function would not compare equal.
  const std::vector<Case> cases = {
      {"tList", tList<Builtin>(tNat<Builtin>()), appArgs(b(Builtin(BuiltinType::List)), {er(nat)}, p)},
      {"tIndex", tIndex<Builtin>(x), appArgs(b(Builtin(BuiltinType::Index)), {ei(bv(0, p))}, p)},
      {"tVector", tVector<Builtin>(tNat<Builtin>(), x), appArgs(b(Builtin(BuiltinType::Vector)), {er(nat), ei(bv(0, p))}, p)},
      {"nil", nil<Builtin>(tNat<Builtin>()), appArgs(b(Builtin(BuiltinConstructor::Nil())), {ir(nat)}, p)},
      {"cons", cons<Builtin>(tNat<Builtin>(), x, y),
       appArgs(b(Builtin(BuiltinConstructor::Cons())), {ir(nat), er(bv(0, p)), er(bv(1, p))}, p)},
      {"ite", ite<Builtin>(tNat<Builtin>(), boolLit<Builtin>(true), x, y),
       appArgs(b(Builtin(BuiltinFunction::If())), {ir(nat), er(b(Builtin(BuiltinConstructor::LBool(true)))), er(bv(0, p)), er(bv(1, p))}, p)},
      {"addNat", addNat<Builtin>(natLit<Builtin>(1), x),
       appArgs(b(Builtin(BuiltinFunction::Add(Torvane::Syntax::AddDomain::AddNat))), {er(b(Builtin(BuiltinConstructor::LNat(1)))), er(bv(0, p))}, p)},
      {"natInDomainConstraint", natInDomainConstraint<Builtin>(x, tNat<Builtin>()),
       appArgs(b(Builtin::NatInDomainConstraint()), {er(bv(0, p)), er(nat)}, p)},
      {"hasVecLits puts n first", hasVecLits<Builtin>(x, tNat<Builtin>()),
       appArgs(b(Builtin(TypeClass::HasVecLits())), {er(bv(0, p)), er(nat)}, p)},
      {"hasQuantifierIn", hasQuantifierIn<Builtin>(Torvane::Syntax::Quantifier::Exists, x, y, tNat<Builtin>()),
       appArgs(b(Builtin(TypeClass::HasQuantifierIn(Torvane::Syntax::Quantifier::Exists))), {er(bv(0, p)), er(bv(1, p)), er(nat)}, p)},
      {"hasAdd", hasAdd<Builtin>(x, y, tNat<Builtin>()),
       appArgs(b(Builtin(TypeClass::HasAdd())), {er(bv(0, p)), er(bv(1, p)), er(nat)}, p)},
      {"hasEq", hasEq<Builtin>(Torvane::Syntax::EqualityOp::Neq, x, y),
       appArgs(b(Builtin(TypeClass::HasEq(Torvane::Syntax::EqualityOp::Neq))), {er(bv(0, p)), er(bv(1, p))}, p)},
      {"ratLit", ratLit<Builtin>(mpq_class(3, 2)), b(Builtin(BuiltinConstructor::LRat(mpq_class(3, 2))))},
      {"unitLit", unitLit<Builtin>(), b(Builtin(BuiltinConstructor::LUnit()))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const E out = fromDSL(p, c.recipe);
    EXPECT_TRUE(equalWithProvenance(out, c.expected)) << c.name;
    EXPECT_TRUE(stampedEverywhere(out));
  }
  // The patterns must recognise what the recipes build, so a change to the argument layout has to
  // be made on both sides.
  EXPECT_TRUE(VectorType::match(fromDSL(p, tVector<Builtin>(tNat<Builtin>(), x))));
  EXPECT_TRUE(ListType::match(fromDSL(p, tList<Builtin>(tNat<Builtin>()))));
}

TEST(Builders, BinderRecipes) {
  // The callback receives the bound variable as a recipe. Returning it unchanged makes the body
  // index 0, the nearest binder.
  const E forAllN = fromDSL(p, forAllNat<Builtin>([](D n) { return n; }));
  EXPECT_TRUE(equalWithProvenance(
      forAllN, E::Pi(p, Bd{p, named("n"), Visibility::Implicit(false), Relevance::Relevant, b(Builtin(BuiltinType::Nat))}, bv(0, p))));

  const E irrelevant = fromDSL(p, forAllIrrelevantNat<Builtin>("m", [](D n) { return tIndex<Builtin>(n); }));
  EXPECT_EQ(irrelevant.asPi()->binder.relevance, Relevance::Irrelevant);
  EXPECT_EQ(irrelevant.asPi()->binder.displayForm, named("m"));
  const E lamN = fromDSL(p, irrelImplNatLam<Builtin>("k", [](D n) { return n; }));
  EXPECT_EQ(lamN.asLam()->binder.visibility, Visibility::Implicit(false));
  EXPECT_EQ(lamN.asLam()->binder.relevance, Relevance::Irrelevant);

  // The size recipe runs inside the lambda: a variable of an enclosing
  // binder (level 0) used in it is index 1 there.
  const E functor = fromDSL(p, forAllNat<Builtin>([](D n) { return tVectorFunctor<Builtin>(n); }));
  // Inside the lambda its own variable A is index 0 and the outer n has moved to index 1, so the
  // vector type takes 0 as element type and 1 as size.
  const E expectedLam = E::Lam(p, Bd{p, named("A"), Visibility::Explicit(), Relevance::Relevant, type0(p)},
                               appArgs(b(Builtin(BuiltinType::Vector)), {er(bv(0, p)), ei(bv(1, p))}, p));
  EXPECT_TRUE(equalWithProvenance(functor.asPi()->body, expectedLam));
}

TEST(Builders, DirectBuilders) {
  const E t = b(Builtin(BuiltinType::Nat));
  const E nilT = appArgs(b(Builtin(BuiltinConstructor::Nil())), {ir(t)}, p);
  // Even an empty list keeps its element type, as the implicit argument of Nil.
  EXPECT_TRUE(equalWithProvenance(mkList<Ix, Builtin>(p, t, {}), nilT));
  const E one = mkList<Ix, Builtin>(p, t, {fv("x", p)});
  EXPECT_TRUE(equalWithProvenance(one, appArgs(b(Builtin(BuiltinConstructor::Cons())), {ir(t), er(fv("x", p)), er(nilT)}, p)));
  const E two = mkList<Ix, Builtin>(p, t, {fv("x", p), fv("y", p)});
  // Argument 0 of Cons is the element type, 1 the head and 2 the tail. Finding x in the outer cell
  // and y in the next one shows that the order of the input is kept.
  EXPECT_EQ(two.asApp()->args[1].expr, fv("x"));
  EXPECT_EQ(two.asApp()->args[2].expr.asApp()->args[1].expr, fv("y"));
  EXPECT_TRUE(stampedEverywhere(two));

  const V y = VNatLiteral::build<Builtin>(1);
  // As a value the list has no element type: Nil stands alone and Cons takes just head and tail.
  EXPECT_EQ(mkVList<Builtin>({}), V::VBuiltin(Builtin(BuiltinConstructor::Nil())));
  const V single = mkVList<Builtin>({y});
  EXPECT_EQ(single, V::VBuiltin(Builtin(BuiltinConstructor::Cons()), {varg(y), varg(V::VBuiltin(Builtin(BuiltinConstructor::Nil())))}));
  for (const auto& a : *single.spine()) EXPECT_TRUE(a.provenance.isEmpty());

  const V unit = V::VBuiltin(Builtin(BuiltinConstructor::LUnit()));
  // A vector value does keep a place for the implicit argument, filled with the unit literal, so
  // even the empty vector has one argument.
  EXPECT_EQ(mkVLVec<Builtin>({}), V::VBuiltin(Builtin(BuiltinConstructor::LVec(0)), {varg(unit, Visibility::Implicit(true))}));
  const V three = mkVLVec<Builtin>({y, y, y});
  EXPECT_EQ(three.asBuiltin()->builtin, Builtin(BuiltinConstructor::LVec(3)));
  // Three elements plus the implicit argument make four; the match below leaves that one out and
  // returns 3.
  EXPECT_EQ(three.spine()->size(), 4u);
  EXPECT_EQ(VVecLiteral::match(three)->size(), 3u);

  // A long list builds without deep recursion.
  std::vector<V> many(100000, y);
  // The match yields the head and the tail of the outermost cell, so the count is 2 however long
  // the list is.
  EXPECT_EQ(VCons::match(mkVList<Builtin>(many))->size(), 2u);
}

} // namespace
