// The expression-building toolkit: levels become the right indices under
// binders, display forms and visibilities follow the builders, applications
// merge, and every node built carries the provenance given to the recipe.
#include <gtest/gtest.h>

#include "Torvane/Expr/DSL.hpp"

namespace {

using namespace Torvane::Expr::DSL;
using Torvane::Syntax::BinderDisplayForm;
using Torvane::Syntax::BinderNamingForm;
using Torvane::Syntax::Builtin;
using Torvane::Syntax::BuiltinType;
using Torvane::Syntax::Module;
using Torvane::Syntax::UniverseLevel;
using E = Expr<Ix, Builtin>;
using D = DSLExpr<Builtin>;
using Binder = Torvane::Syntax::Binder<Ix, Builtin>;
using Arg = Torvane::Syntax::Arg<Ix, Builtin>;

// Two different positions, so a test can tell a node stamped by the recipe from one that kept its
// own provenance.
const Provenance p = Torvane::Syntax::mkProvenance({3, 4}, {3, 9});
const Provenance q = Torvane::Syntax::mkProvenance({7, 1}, {7, 2});

// The flag follows the form: true with a name, false with a type only. The expected trees need
// both to agree with the builders.
BinderDisplayForm onlyName(const Name& n) { return {BinderNamingForm::OnlyName(n), true}; }
BinderDisplayForm onlyType() { return {BinderNamingForm::OnlyType(), false}; }
E var(std::int64_t i) { return E::BoundVar(p, Ix(i)); }
E type0e() { return E::Universe(p, UniverseLevel{0}); }
E nat() { return E::Builtin(p, BuiltinType::Nat); }
Binder binder(BinderDisplayForm f, Visibility v, Relevance r, E t) { return Binder{p, f, v, r, t}; }
const Relevance Rel = Relevance::Relevant;
const Relevance Irr = Relevance::Irrelevant;

TEST(DSL, WorkedExamplesFromLevelsToIndices) {
  // forall {A : Type 0} . A -> A
  E polyId = fromDSL(p, forAll<Builtin>("A", type0<Builtin>(), [](D a) { return arrow(a, a); }));
  // An index is the current level minus the variable's level minus one. A has level 0: the arrow's
  // domain is at level 1, giving 1 - 0 - 1 = 0, and its codomain sits under one more binder,
  // giving 2 - 0 - 1 = 1.
  E expected = E::Pi(p, binder(onlyName("A"), Visibility::Implicit(), Rel, type0e()),
                     E::Pi(p, binder(onlyType(), Visibility::Explicit(), Rel, var(0)), var(1)));
  EXPECT_TRUE(equalWithProvenance(polyId, expected));

  // forall {t1 t2} . t1 -> t2
  E pairs = fromDSL(p, forAllTypePairs<Builtin>([](D t1, D t2) { return arrow(t1, t2); }));
  // Both ends of the arrow are index 1 but mean different variables: t1 at level 2 gives 2 - 0 -
  // 1, and t2 at level 3 gives 3 - 1 - 1.
  E expectedPairs =
      E::Pi(p, binder(onlyName("t1"), Visibility::Implicit(), Rel, type0e()),
            E::Pi(p, binder(onlyName("t2"), Visibility::Implicit(), Rel, type0e()),
                  E::Pi(p, binder(onlyType(), Visibility::Explicit(), Rel, var(1)), var(1))));
  EXPECT_TRUE(equalWithProvenance(pairs, expectedPairs));

  // (b @@ [x]) @@@ [y] is one application with both arguments.
  D b = builtin<Builtin>(BuiltinType::Bool);
  D x = builtin<Builtin>(BuiltinType::Nat);
  D y = builtin<Builtin>(BuiltinType::Int);
  // implApp adds to the existing application instead of nesting a second one, and each argument
  // keeps the visibility of the builder that added it.
  E applied = fromDSL(p, implApp(explApp(b, {x}), {y}));
  E expectedApp = E::App(p, E::Builtin(p, BuiltinType::Bool),
                         {Arg{p, Visibility::Explicit(), Rel, nat()},
                          Arg{p, Visibility::Implicit(true), Rel, E::Builtin(p, BuiltinType::Int)}});
  EXPECT_TRUE(equalWithProvenance(applied, expectedApp));
}

TEST(DSL, LeavesAndDisplayForms) {
  EXPECT_TRUE(equalWithProvenance(fromDSL(p, type0<Builtin>()), type0e()));
  EXPECT_TRUE(equalWithProvenance(fromDSL(p, hole<Builtin>()), E::Hole(p, "_")));
  EXPECT_TRUE(equalWithProvenance(fromDSL(p, tHole<Builtin>("?a")), E::Hole(p, "?a")));
  EXPECT_TRUE(equalWithProvenance(fromDSL(p, free<Builtin>(Identifier{Module::StdLib, "Tensor"})),
                                  E::FreeVar(p, Identifier{Module::StdLib, "Tensor"})));

  // Returns the variable just bound, so each result has index 0 as its body whatever the builder.
  auto body = [](D v) { return v; };
  struct Case {
    const char* what;
    D recipe;
    BinderDisplayForm form;
    Visibility visibility;
    Relevance relevance;
    bool isLam;
  };
  // A Pi keeps its name only when the binder is implicit, with "_" standing in for a missing one;
  // explicit and instance binders show the type alone. A lambda keeps its name at every
  // visibility.
  const Case cases[] = {
      {"pi implicit without name", pi<Builtin>(std::nullopt, Visibility::Implicit(), Rel, type0<Builtin>(), body),
       onlyName("_"), Visibility::Implicit(), Rel, false},
      {"pi explicit drops name", pi<Builtin>(Name("x"), Visibility::Explicit(), Irr, type0<Builtin>(), body),
       onlyType(), Visibility::Explicit(), Irr, false},
      {"pi instance drops name", pi<Builtin>(Name("x"), Visibility::Instance(), Rel, type0<Builtin>(), body),
       onlyType(), Visibility::Instance(), Rel, false},
      {"forAllInstance", forAllInstance<Builtin>("i", type0<Builtin>(), body), onlyType(), Visibility::Instance(), Rel,
       false},
      {"forAllExpl", forAllExpl<Builtin>("e", type0<Builtin>(), body), onlyType(), Visibility::Explicit(), Rel, false},
      {"forAllTypes", forAllTypes<Builtin>(body), onlyName("t"), Visibility::Implicit(), Rel, false},
      {"lam keeps name (instance)", lam<Builtin>("x", Visibility::Instance(), Irr, type0<Builtin>(), body),
       onlyName("x"), Visibility::Instance(), Irr, true},
      {"explLam", explLam<Builtin>("x", type0<Builtin>(), body), onlyName("x"), Visibility::Explicit(), Rel, true},
      {"implLam", implLam<Builtin>("x", type0<Builtin>(), body), onlyName("x"), Visibility::Implicit(), Rel, true},
      {"instLam", instLam<Builtin>("x", type0<Builtin>(), body), onlyName("x"), Visibility::Instance(), Rel, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    E e = fromDSL(p, c.recipe);
    Binder b = binder(c.form, c.visibility, c.relevance, type0e());
    // All rows bind over Type 0 and return the bound variable, so only the binder and the kind of
    // node differ.
    E expected = c.isLam ? E::Lam(p, b, var(0)) : E::Pi(p, b, var(0));
    EXPECT_TRUE(equalWithProvenance(e, expected));
  }
}

TEST(DSL, ArrowsAndApplicationsTagTheirParts) {
  D dom = builtin<Builtin>(BuiltinType::Nat);
  D cod = builtin<Builtin>(BuiltinType::Bool);
  E bl = E::Builtin(p, BuiltinType::Bool);
  struct ArrowCase {
    const char* what;
    D recipe;
    BinderDisplayForm form;
    Visibility visibility;
    Relevance relevance;
  };
  // Of the five, only the implicit arrow has a name form, "_", in line with the Pi rule above.
  const ArrowCase arrows[] = {
      {"~>", arrow(dom, cod), onlyType(), Visibility::Explicit(), Rel},
      {".~>", arrowIrrel(dom, cod), onlyType(), Visibility::Explicit(), Irr},
      {"~~>", implArrow(dom, cod), onlyName("_"), Visibility::Implicit(false), Rel},
      {"~~~>", instArrow(dom, cod), onlyType(), Visibility::Instance(false), Rel},
      {".~~~>", instArrowIrrel(dom, cod), onlyType(), Visibility::Instance(false), Irr},
  };
  for (const ArrowCase& c : arrows) {
    SCOPED_TRACE(c.what);
    // The codomain is a closed builtin, so no index has to move under the arrow's binder.
    EXPECT_TRUE(equalWithProvenance(fromDSL(p, c.recipe), E::Pi(p, binder(c.form, c.visibility, c.relevance, nat()), bl)));
  }

  struct AppCase {
    const char* what;
    D recipe;
    Visibility visibility;
    Relevance relevance;
  };
  // The implicit and instance arguments are marked true, where the implicit and instance arrows
  // above carry false.
  const AppCase apps[] = {
      {"@@", explApp(cod, {dom}), Visibility::Explicit(), Rel},
      {".@@", explAppIrrel(cod, {dom}), Visibility::Explicit(), Irr},
      {"@@@", implApp(cod, {dom}), Visibility::Implicit(true), Rel},
      {".@@@", implAppIrrel(cod, {dom}), Visibility::Implicit(true), Irr},
      {"@@@@", instApp(cod, {dom}), Visibility::Instance(true), Rel},
      {".@@@@", instAppIrrel(cod, {dom}), Visibility::Instance(true), Irr},
  };
  for (const AppCase& c : apps) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(equalWithProvenance(fromDSL(p, c.recipe), E::App(p, bl, {Arg{p, c.visibility, c.relevance, nat()}})));
  }
}

// A recipe that records the level it was run at, as a bound variable whose
// index is that level.
D levelProbe() {
  // The raw level is used as an index without conversion, so these variables are not meant to
  // resolve; var(5) in an expected tree reads as "this part ran at level 5".
  return D([](const Provenance& pr, Lv l) { return E::BoundVar(pr, Ix(l.unLv())); });
}

TEST(DSL, NaryFuncRunsEachPartAtItsLevel) {
  // With a count of 0 no arrow is made and the domain recipe leaves no trace; the result is the
  // codomain itself.
  EXPECT_TRUE(equalWithProvenance(fromDSL(p, naryFunc<Builtin>(0, levelProbe(), builtin<Builtin>(BuiltinType::Bool))),
                                  E::Builtin(p, BuiltinType::Bool)));
  // Starting at level 5, the first domain runs at 5, the second at 6 under one binder, and the
  // codomain at 7 under both. The domain recipe is run again for each arrow.
  E two = naryFunc<Builtin>(2, levelProbe(), levelProbe()).unDSL(p, Lv(5));
  E expected = E::Pi(p, binder(onlyType(), Visibility::Explicit(), Rel, var(5)),
                     E::Pi(p, binder(onlyType(), Visibility::Explicit(), Rel, var(6)), var(7)));
  EXPECT_TRUE(equalWithProvenance(two, expected));
}

TEST(DSL, ToDSLLiftsOnlyFreeIndices) {
  // \x -> (x, free 0) applied form: a lambda whose body mentions index 0
  // (bound) and index 1 (free).
  E inner = E::Lam(p, binder(onlyName("x"), Visibility::Explicit(), Rel, var(0)),
                   E::App(p, var(0), {Arg{p, Visibility::Explicit(), Rel, var(1)}}));
  // At level 0 there is nothing to lift, and the very same node must come back, not just an equal
  // copy.
  EXPECT_TRUE(toDSL(inner).unDSL(q, Lv(0)).sameNode(inner));
  // At level 2 free indices grow by 2. The binder's type lies outside the lambda, so its 0 is free
  // and becomes 2; in the body, 0 is bound and stays, while 1 is free and becomes 3.
  E lifted = toDSL(inner).unDSL(q, Lv(2));
  E expected = E::Lam(p, binder(onlyName("x"), Visibility::Explicit(), Rel, var(2)),
                      E::App(p, var(0), {Arg{p, Visibility::Explicit(), Rel, var(3)}}));
  EXPECT_TRUE(equalWithProvenance(lifted, expected));  // keeps its own provenance

  // Embedded under a binder of the recipe, a free index 0 points past it.
  E under = fromDSL(q, explLam<Builtin>("y", type0<Builtin>(), [&](D) { return toDSL(var(0)); }));
  // The recipe's lambda puts the embedded term at level 1, so its free 0 becomes 1. Left at 0 it
  // would be captured by "y".
  EXPECT_EQ(under.asLam()->body.asBoundVar()->var, Ix(1));
}

TEST(DSL, ProvenanceIsStampedEverywhere) {
  D recipe = forAllTypeTriples<Builtin>([](D a, D b, D c) {
    return arrow(explApp(builtin<Builtin>(BuiltinType::Vector), {a, b}), implTypeTripleLam<Builtin>([c](D, D, D z) {
                   return instApp(c, {z});
                 }));
  });
  E e = fromDSL(q, recipe);
  // Every node, binder and argument has provenance q: compare with the same
  // recipe rebuilt by hand is long, so walk the tree instead.
  std::vector<E> work{e};
  int nodes = 0;
  while (!work.empty()) {
    // Copied out before the pop, which destroys the element in the vector, and before the pushes,
    // which may move the storage.
    E x = work.back();
    work.pop_back();
    ++nodes;
    EXPECT_EQ(x.provenance(), q);
    // Arguments and binders are not nodes on the work list, so their provenance is checked here
    // while their expressions are queued. Other kinds of node have no children to visit in this
    // recipe.
    if (auto a = x.asApp()) {
      work.push_back(a->fun);
      for (const Arg& arg : a->args) {
        EXPECT_EQ(arg.provenance, q);
        work.push_back(arg.expr);
      }
    } else if (auto pi = x.asPi()) {
      EXPECT_EQ(pi->binder.provenance, q);
      work.push_back(pi->binder.type);
      work.push_back(pi->body);
    } else if (auto lam = x.asLam()) {
      EXPECT_EQ(lam->binder.provenance, q);
      work.push_back(lam->binder.type);
      work.push_back(lam->body);
    }
  }
  // Guards against a walk that passes because it saw almost nothing: if children were not queued,
  // the count would stop at 1.
  EXPECT_GT(nodes, 15);
  // The arrow's domain runs at level 3: a (level 0) is index 2, b index 1.
  const E& arrowPi = e.asPi()->body.asPi()->body.asPi()->body;
  const auto* dom = arrowPi.asPi()->binder.type.asApp();
  ASSERT_NE(dom, nullptr);
  // By the same rule as above, a gives 3 - 0 - 1 = 2 and b gives 3 - 1 - 1 = 1.
  EXPECT_EQ(dom->args[0].expr.asBoundVar()->var, Ix(2));
  EXPECT_EQ(dom->args[1].expr.asBoundVar()->var, Ix(1));
  // c (level 2) used under the arrow (level 4) and three lambdas: level 7, index 4.
  const E& lamBody = arrowPi.asPi()->body.asLam()->body.asLam()->body.asLam()->body;
  const auto* inst = lamBody.asApp();
  ASSERT_NE(inst, nullptr);
  // c was captured as a recipe and not as a finished index, so it is worked out where it is used:
  // 7 - 2 - 1 = 4. The innermost variable z has level 6 and gives 7 - 6 - 1 = 0.
  EXPECT_EQ(inst->fun.asBoundVar()->var, Ix(4));
  EXPECT_EQ(inst->args[0].expr.asBoundVar()->var, Ix(0));
  EXPECT_EQ(inst->args[0].visibility, Visibility::Instance(true));
}

} // namespace
