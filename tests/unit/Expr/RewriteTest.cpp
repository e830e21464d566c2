#include "Torvane/Syntax/Rewrite.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoreFixtures.hpp"

namespace {

using namespace CoreFixtures;
using Torvane::Syntax::ExprKind;
using Torvane::Syntax::MetaID;
using Torvane::Syntax::Rewrite::NoCtx;
using Step = Torvane::Syntax::Rewrite::Step<E, E>;

E meta(std::int64_t m) { return E::Meta({}, MetaID{m}); }
template <class Policy>
E walk(const E& e, Policy& policy) {
  return Torvane::Syntax::Rewrite::rewrite<Ix, Builtin>(e, NoCtx{}, policy);
}
E let(E bound, E type, E body) { return E::Let({}, std::move(bound), binder(std::move(type)), std::move(body)); }

TEST(NodeFacts, MetasFreeVariablesAndLooseIndices) {
  struct Case {
    std::string name;
    E e;
    bool metas, freeVars;
    std::int64_t firstClosedDepth;  // the least depth d with looseIndicesBelow(d); -1 for none
  };
  const std::vector<Case> cases{
      {"universe", type0(), false, false, 0},
      {"index 0", bv(0), false, false, 1},
      {"index 3", bv(3), false, false, 4},
      {"negative index", bv(-2), false, false, 0},
      {"bound by its lambda", lam(type0(), bv(0)), false, false, 0},
      {"escapes its lambda", lam(type0(), bv(2)), false, false, 2},
      {"in a binder type", pi(bv(1), bv(0)), false, false, 2},
      {"let body under one binder", let(bv(0), type0(), bv(1)), false, false, 1},
      {"meta in an argument", app(fv("f"), {meta(1)}), true, true, 0},
      {"meta under a lambda", lam(type0(), app(bv(0), {meta(2)})), true, false, 0},
      {"index too large to track", bv(int64_t{1} << 40), false, false, -1},
      {"unknown range survives binders", lam(type0(), bv(int64_t{1} << 40)), false, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.e.hasMetas(), c.metas);
    EXPECT_EQ(c.e.hasFreeVars(), c.freeVars);
    for (std::int64_t d = 0; d < 6; ++d)
      EXPECT_EQ(c.e.looseIndicesBelow(d), c.firstClosedDepth >= 0 && d >= c.firstClosedDepth) << "depth " << d;
    EXPECT_FALSE(c.e.looseIndicesBelow(-1));
  }
}

TEST(NodeFacts, SubstitutionLeavesClosedTermsAloneInConstantTime) {
  int calls = 0;
  auto count = [&](Ix i) -> Torvane::Expr::DeBruijn::SubstResult<E> {
    ++calls;
    return i;
  };
  const E closed = lam(type0(), app(bv(0), {fv("f"), type0()}));
  const E out = Torvane::Expr::DeBruijn::subst<Builtin>({Lv(0), count}, closed);
  EXPECT_TRUE(out.sameNode(closed));
  EXPECT_EQ(calls, 0);
  const E open = app(bv(1), {closed});
  EXPECT_TRUE(Torvane::Expr::DeBruijn::subst<Builtin>({Lv(0), count}, open).sameNode(open));
  EXPECT_EQ(calls, 1);  // the one loose index; the closed argument is not entered
}

// Keeps its own scope, drops every binder of type Type 1 (its variable
// becomes the universe Type 0) and every implicit argument; leaves the rest.
struct ScopePolicy {
  std::vector<bool> dropped;  // innermost last
  std::size_t deepest = 0;

  bool dropBinder(const E&, const Bd& b) const { return b.type.kind() == ExprKind::Universe && b.type.asUniverse()->level.level == 1; }
  void enter(const E&, const Bd&, bool d) {
    dropped.push_back(d);
    deepest = std::max(deepest, dropped.size());
  }
  void exit() { dropped.pop_back(); }
  bool visitArg(const A& a) const { return a.visibility == Visibility::Explicit(); }
  E boundVar(const E& e, NoCtx) const {
    const std::int64_t i = e.asBoundVar()->var.unIx();
    if (i < static_cast<std::int64_t>(dropped.size()) && dropped[dropped.size() - 1 - static_cast<std::size_t>(i)])
      return type0();
    return e;
  }
};

TEST(Rewrite, ScopesDroppedBindersAndDroppedArgumentsOnDeepNests) {
  const E type1 = E::Universe({}, {1});
  // 100,000 lambdas alternating kept and dropped binders around bv(0).
  E e = bv(0);
  for (int k = 0; k < 100000; ++k) e = lam(k % 2 == 0 ? type1 : type0(), e);
  ScopePolicy policy;
  const E out = walk(e, policy);
  EXPECT_TRUE(policy.dropped.empty());
  EXPECT_EQ(policy.deepest, 100000u);
  // Half the lambdas remain; the innermost binder was dropped, so its
  // variable is Type 0.
  std::size_t lambdas = 0;
  const E* at = &out;
  while (const auto* l = at->asLam()) {
    ++lambdas;
    at = &l->body;
  }
  EXPECT_EQ(lambdas, 50000u);
  EXPECT_EQ(*at, type0());

  const E withImplicit = appArgs(fv("f"), {arg(bv(0), Visibility::Implicit(false)), arg(bv(1))});
  ScopePolicy flat;
  EXPECT_EQ(walk(withImplicit, flat), app(fv("f"), {bv(1)}));
}

// Replaces `f x` by `g (h x)` (walked again, so `h` becomes `k`), and
// shares every node whose children did not change.
struct InsteadPolicy {
  Step pre(const E& e, NoCtx) const {
    const auto* a = e.asApp();
    if (a && a->fun == fv("f")) return Step::instead(app(fv("g"), {app(fv("h"), {a->args[0].expr})}));
    return Step::descend();
  }
  E freeVar(const E& e, NoCtx) const { return e == fv("h") ? fv("k") : e; }
};

TEST(Rewrite, InsteadWalksTheReplacementAndUnchangedNodesAreShared) {
  E deep = bv(0);
  for (int k = 0; k < 20000; ++k) deep = app(fv("f"), {deep});
  InsteadPolicy policy;
  const E out = walk(deep, policy);
  const E* at = &out;
  for (int k = 0; k < 20000; ++k) {
    ASSERT_EQ(at->asApp()->fun, fv("g"));
    const E& inner = at->asApp()->args[0].expr;
    ASSERT_EQ(inner.asApp()->fun, fv("k"));
    at = &inner.asApp()->args[0].expr;
  }
  EXPECT_EQ(*at, bv(0));

  const E untouched = lam(type0(), app(fv("g"), {bv(0), let(type0(), type0(), bv(0))}));
  EXPECT_TRUE(walk(untouched, policy).sameNode(untouched));
}

// Replaces the free variable `old` by `new`, counting the nodes it walks
// into, with a table of results kept across walks.
struct RenameLasting {
  static constexpr bool shareResults = true;
  Torvane::Syntax::Rewrite::SharedResults<E, E> table;
  int steps = 0;
  Torvane::Syntax::Rewrite::SharedResults<E, E>& sharedResults() { return table; }
  Step pre(const E&, NoCtx) {
    ++steps;
    return Step::descend();
  }
  E freeVar(const E& e, NoCtx) const { return e == fv("old") ? fv("new") : e; }
};

TEST(Rewrite, ATableOfThePolicysOwnCarriesResultsFromOneWalkToTheNext) {
  E shared = fv("old");
  for (int k = 0; k < 10; ++k) shared = app(fv("f"), {shared, shared});
  const E holder = shared;  // held twice, as a stored solution is
  RenameLasting policy;
  const E first = walk(shared, policy);
  // The 10 applications once each, f once per level; `old`, a leaf, at
  // both its places.
  EXPECT_EQ(policy.steps, 10 + 10 + 2);
  // The first walk's root is done when met again.
  const E second = walk(lam(type0(), holder), policy);
  EXPECT_EQ(policy.steps, 22 + 2);
  EXPECT_TRUE(second.asLam()->body.sameNode(first));
  E expected = fv("new");
  for (int k = 0; k < 10; ++k) expected = app(fv("f"), {expected, expected});
  EXPECT_EQ(first, expected);
}

} // namespace
