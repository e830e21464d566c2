/*
 * Checks the values that evaluation produces: the environments that closures carry, equality and
 * hashing, the pairing of an expression with its normal form, and the printed text. Environments
 * are persistent lists with the newest entry in front, read by index from the front or by level
 * from the back; a new variable is numbered by the length of the environment it extends. Values
 * may share nodes, so some checks compare nodes and others structure. Two tests build values
 * 100,000 layers deep, which comparison and printing must handle without using stack for each
 * layer.
 */
#include "Torvane/Expr/Normalised.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "CoreFixtures.hpp"

namespace {

using namespace CoreFixtures;
using Torvane::Expr::Normalised::extendEnv;
using Torvane::Expr::Normalised::extendEnvOverBinder;
using Torvane::Expr::Normalised::getNMeta;
using Torvane::Expr::Normalised::Glued;
using Torvane::Expr::Normalised::GluedExpr;
using Torvane::Expr::Normalised::isNMeta;
using Torvane::Expr::Normalised::isNTypeUniverse;
using Torvane::Expr::Normalised::provenanceOf;
using Torvane::Expr::Normalised::showGluedExpr;
using Torvane::Expr::Normalised::showSpine;
using Torvane::Expr::Normalised::showValue;
using Torvane::Expr::Normalised::showVBinder;
using Torvane::Expr::Normalised::traverseNormalised;
using Torvane::Expr::Normalised::traverseUnnormalised;
using Torvane::Expr::DeBruijn::dbLevelToIndex;

TEST(Normalised, EnvironmentsExtendAtTheFrontAndLookUpByIndex) {
  const Env empty;
  // The new variable's level is the length of the old environment: 0 for the empty one, and 3 for
  // the extension of `three` below. Its name comes from the binder.
  const Env one = extendEnvOverBinder(binder(type0(), named("a")), empty);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one.front().value, V::VBoundVar(Lv(0)));
  EXPECT_EQ(one.front().name, "a");

  Env three = empty;
  for (int k = 0; k < 3; ++k) three = extendEnv(binder(type0()), vnat(), three);
  const Env four = extendEnvOverBinder(binder(type0(), unnamed()), three);
  EXPECT_EQ(four.size(), 4u);
  EXPECT_EQ(four.lookup(Ix(0))->value, V::VBoundVar(Lv(3)));
  EXPECT_EQ(four.lookup(Ix(0))->name, std::nullopt);  // a binder showing only its type
  // Level to index is depth - level - 1, here 4 - 3 - 1 = 0, which is why the next line must find
  // one and the same entry by both routes.
  EXPECT_EQ(dbLevelToIndex(Lv(4), Lv(3)), Ix(0));
  EXPECT_EQ(four.lookupLv(Lv(3)), four.lookup(Ix(0)));
  EXPECT_EQ(three.size(), 3u);  // extending never changes the old environment
  // The tail is the old environment's own node, not a copy, so extending costs no copying of
  // earlier entries.
  EXPECT_TRUE(four.tail().sameNode(three));

  // Negative and too large indices are rejected alike.
  EXPECT_EQ(four.lookup(Ix(4)), nullptr);
  EXPECT_EQ(four.lookup(Ix(-1)), nullptr);
  EXPECT_EQ(four.lookupLv(Lv(-1)), nullptr);
  EXPECT_EQ(empty.lookup(Ix(0)), nullptr);

  const auto entries = four.entries();
  EXPECT_EQ(Env::fromEntries(entries), four);
}

// Lookups skip down the list by jump links: every index of every length
// (the lengths cross several link patterns) finds its own entry.
TEST(Normalised, EnvironmentLookupsFindEveryEntryAtEveryLength) {
  Env env;
  for (std::int64_t n = 1; n <= 200; ++n) {
    // Each entry holds the level at which it was added, so index i in length n must give level n -
    // 1 - i; with n = 3 and i = 0 that is 2. A jump that lands on a neighbour would show a wrong
    // level.
    env = env.extend(std::nullopt, V::VBoundVar(Lv(n - 1)));
    for (std::int64_t i = 0; i < n; ++i) {
      const auto* entry = env.lookup(Ix(i));
      ASSERT_NE(entry, nullptr) << "length " << n << ", index " << i;
      ASSERT_EQ(entry->value, V::VBoundVar(Lv(n - 1 - i))) << "length " << n << ", index " << i;
    }
    ASSERT_EQ(env.lookup(Ix(n)), nullptr);
  }
}

TEST(Normalised, SmallOperations) {
  const V meta = V::VMeta({7}, {varg(vnat())});
  EXPECT_TRUE(isNMeta(meta));
  EXPECT_EQ(getNMeta(meta), Torvane::Syntax::MetaID{7});
  EXPECT_EQ(getNMeta(V::VBoundVar(Lv(0))), std::nullopt);
  EXPECT_TRUE(isNTypeUniverse(V::VUniverse({0})));
  EXPECT_TRUE(isNTypeUniverse(V::VUniverse({5})));
  EXPECT_FALSE(isNTypeUniverse(V::VPi(vbinder(vnat()), vnat())));

  // The application and its function carry different provenances, so the check tells that the
  // whole expression's is returned.
  const GluedExpr<Builtin> g = Glued(app(fv("f", prov(2)), {bv(0)}, prov(1)), vnat());
  EXPECT_EQ(provenanceOf(g), prov(1));
  const auto rewritten = traverseUnnormalised([](const E&) { return type0(); }, g);
  EXPECT_EQ(rewritten.unnormalised, type0());
  EXPECT_TRUE(rewritten.normalised.sameNode(g.normalised));  // not recomputed
  const auto renormalised = traverseNormalised([](const V&) { return V::VUniverse({1}); }, g);
  EXPECT_TRUE(renormalised.unnormalised.sameNode(g.unnormalised));
  EXPECT_EQ(renormalised.normalised, V::VUniverse({1}));
}

TEST(Normalised, Equality) {
  struct Case {
    std::string name;
    V a, b;
    bool equal;
  };
  // Index 0 finds Nat in both environments, yet closures over them must differ: equality compares
  // the environments, not what the body would evaluate to.
  const Env env1 = Env().extend(std::nullopt, vnat());
  const Env env2 = env1.extend(std::string("y"), vnat());
  // Provenance does not count for equality; names, relevance, spines, environments and bodies do.
  // The equal closures have environments built separately, so equality cannot rest on shared
  // nodes.
  const std::vector<Case> cases = {
      {"VPi differing only in binder provenance", V::VPi(vbinder(vnat(), named("x"), prov(1)), vnat()),
       V::VPi(vbinder(vnat(), named("x"), prov(2)), vnat()), true},
      {"VPi differing in binder name", V::VPi(vbinder(vnat(), named("x")), vnat()),
       V::VPi(vbinder(vnat(), named("y")), vnat()), false},
      {"closures with environments of different length", V::VLam(vbinder(vnat()), env1, bv(0)),
       V::VLam(vbinder(vnat()), env2, bv(0)), false},
      {"closures with equal environments", V::VLam(vbinder(vnat()), env2, bv(0)),
       V::VLam(vbinder(vnat()), Env().extend(std::nullopt, vnat()).extend(std::string("y"), vnat()), bv(0, prov(3))),
       true},
      {"closures with different bodies", V::VLam(vbinder(vnat()), env1, bv(0)), V::VLam(vbinder(vnat()), env1, bv(1)),
       false},
      {"VBoundVar with spines of different length", V::VBoundVar(Lv(1)), V::VBoundVar(Lv(1), {varg(vnat())}), false},
      {"spine arguments differing in provenance", V::VBoundVar(Lv(1), {varg(vnat(), Visibility::Explicit(), Relevance::Relevant, prov(4))}),
       V::VBoundVar(Lv(1), {varg(vnat())}), true},
      {"spine arguments differing in relevance", V::VBoundVar(Lv(1), {varg(vnat(), Visibility::Explicit(), Relevance::Irrelevant)}),
       V::VBoundVar(Lv(1), {varg(vnat())}), false},
      {"different variants", V::VMeta({1}), V::VBoundVar(Lv(1)), false},
      {"different builtins", vnat(), V::VBuiltin(Builtin(BuiltinType::Int)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    if (c.equal) {
      // Equal values must hash alike for use in hashed containers. Unequal ones may collide, so
      // nothing is asked of them.
      EXPECT_EQ(c.a.hash(), c.b.hash());
    }
  }

  // Deep values compare without exhausting the stack.
  V a = V::VBuiltin(Builtin(BuiltinConstructor::Nil()));
  // The two lists share only Nil at the end: each round makes separate cells, so the comparison
  // has to walk all 100,000 layers.
  V b = a;
  for (int k = 0; k < 100000; ++k) {
    a = V::VBuiltin(Builtin(BuiltinConstructor::Cons()), {varg(vnat()), varg(a)});
    b = V::VBuiltin(Builtin(BuiltinConstructor::Cons()), {varg(vnat()), varg(b)});
  }
  EXPECT_TRUE(a == b);
}

TEST(Normalised, TextForms) {
  const V neutral = V::VBoundVar(Lv(2), {varg(V::VMeta({1}), Visibility::Implicit(true))});
  EXPECT_EQ(showValue(neutral), "VBoundVar (Lv {unLv = 2}) [Arg (Implicit True) Relevant (VMeta (MetaID 1) [])]");
  EXPECT_EQ(showValue(vnat(), 11), "(VBuiltin (BuiltinType Nat) [])");
  EXPECT_EQ(showValue(V::VUniverse({0})), "VUniverse (UniverseLevel 0)");
  EXPECT_EQ(showValue(V::VFreeVar({Torvane::Syntax::Module::StdLib, "Tensor"})),
            "VFreeVar (Identifier StdLib \"Tensor\") []");
  // The environment prints newest entry first, with names as Just or Nothing, and a non-ASCII
  // character as a decimal escape: U+00E9 is 233, hence \233.
  const V closure = V::VLam(vbinder(V::VUniverse({0})),
                            Env().extend(std::nullopt, vnat()).extend(std::string("y\u00e9"), V::VBoundVar(Lv(0))),
                            app(fv("f"), {bv(1)}));
  EXPECT_EQ(showValue(closure),
            "VLam (Binder (OnlyName \"x\",True) Explicit Relevant (VUniverse (UniverseLevel 0))) "
            "[(Just \"y\\233\",VBoundVar (Lv {unLv = 0}) []),(Nothing,VBuiltin (BuiltinType Nat) [])] "
            "(App (FreeVar (Identifier User \"f\")) [Arg Explicit Relevant (BoundVar (Ix {unIx = 1}))])");
  EXPECT_EQ(showVBinder(vbinder(vnat(), unnamed()), 11),
            "(Binder (OnlyType,False) Explicit Relevant (VBuiltin (BuiltinType Nat) []))");
  // The builtin type must be given, as it cannot be deduced from empty braces.
  EXPECT_EQ(showSpine<Builtin>({}), "[]");

  const GluedExpr<Builtin> g = Glued(bv(0), V::VBoundVar(Lv(2)));
  EXPECT_EQ(showGluedExpr(g),
            "Glued {unnormalised = BoundVar (Ix {unIx = 0}), normalised = VBoundVar (Lv {unLv = 2}) []}");
  EXPECT_EQ(showGluedExpr(g, 11),
            "(Glued {unnormalised = BoundVar (Ix {unIx = 0}), normalised = VBoundVar (Lv {unLv = 2}) []})");

  // A deep value prints without exhausting the stack.
  V list = V::VBuiltin(Builtin(BuiltinConstructor::Nil()));
  for (int k = 0; k < 100000; ++k) list = V::VBuiltin(Builtin(BuiltinConstructor::Cons()), {varg(list)});
  EXPECT_GT(showValue(list).size(), 100000u);
}

} // namespace
