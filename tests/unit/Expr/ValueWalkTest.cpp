#include "Torvane/Expr/ValueWalk.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "CoreFixtures.hpp"

namespace {

using namespace CoreFixtures;
using Torvane::Expr::Normalised::EnvEntry;
using Torvane::Expr::Normalised::Spine;
using Torvane::Expr::Normalised::ValueFacts;
using Torvane::Expr::Normalised::ValueKind;
using Torvane::Expr::Normalised::VLamNode;
using Torvane::Expr::Normalised::ValueWalk::fold;
using Torvane::Expr::Normalised::ValueWalk::Go;
using Torvane::Expr::Normalised::ValueWalk::NoCtx;
using Torvane::Expr::Normalised::ValueWalk::rewrite;
using Step = Torvane::Expr::Normalised::ValueWalk::Step<Builtin>;
using Torvane::Syntax::MetaID;

V vfree(const std::string& n, std::vector<V> args = {}) {
  Spine<Builtin> spine;
  for (V& a : args) spine.push_back(varg(std::move(a)));
  return V::VFreeVar(Torvane::Syntax::Identifier{Torvane::Syntax::Module::User, n}, std::move(spine));
}
V vmeta(std::int64_t m) { return V::VMeta(MetaID{m}); }
V vfun(BuiltinFunction f, std::vector<V> args) {
  Spine<Builtin> spine;
  for (V& a : args) spine.push_back(varg(std::move(a)));
  return V::VBuiltin(Builtin(f), std::move(spine));
}
V vpi(V type, V body) { return V::VPi(vbinder(std::move(type)), std::move(body)); }
V vlam(Env env, E body, V type = vnat()) { return V::VLam(vbinder(std::move(type)), std::move(env), std::move(body)); }
Env envOf(std::vector<V> values) {
  Env env;
  for (V& v : values) env = env.extend(std::nullopt, std::move(v));
  return env;
}

// The name of a node, for traces.
std::string label(const V& v) {
  switch (v.kind()) {
  case ValueKind::VUniverse: return "U";
  case ValueKind::VLam: return "lam";
  case ValueKind::VPi: return "pi";
  case ValueKind::VMeta: return "?" + std::to_string(v.asMeta()->meta.id);
  case ValueKind::VFreeVar: return v.asFreeVar()->identifier.name;
  case ValueKind::VBoundVar: return "#" + std::to_string(v.asBoundVar()->level.value);
  default: return v.asBuiltin()->builtin.asFunction() ? "fn" : "b";
  }
}

// Records the nodes met, at the depth given by the binders above them.
struct Trace {
  std::vector<std::string> met;
  std::vector<std::string> finished;
  std::string skipAt, stopAt;
  Go pre(const V& v, const int& depth) {
    met.push_back(label(v) + "@" + std::to_string(depth));
    if (label(v) == stopAt) return Go::Stop;
    return label(v) == skipAt ? Go::Skip : Go::Descend;
  }
  void post(const V& v, const int&) { finished.push_back(label(v)); }
  int under(const int& depth, const VB&) { return depth + 1; }
  void closureBody(const VLamNode<Builtin>&, const int&) { met.push_back("body"); }
};

TEST(ValueWalk, FoldsInFieldOrderWithSkipStopAndBinderContext) {
  // pi (x : f a b). g (lam [e1, e0] : U) ?3
  const V value = vpi(vfree("f", {vfree("a"), vfree("b")}),
                      vfree("g", {vlam(envOf({vfree("e1"), vfree("e0")}), bv(0), V::VUniverse({0})), vmeta(3)}));
  struct Case {
    std::string skipAt, stopAt;
    bool completes;
    std::vector<std::string> met;
  };
  const std::vector<Case> cases = {
      {"", "", true, {"pi@0", "f@0", "a@0", "b@0", "g@1", "lam@1", "body", "U@1", "e0@1", "e1@1", "?3@1"}},
      {"f", "", true, {"pi@0", "f@0", "g@1", "lam@1", "body", "U@1", "e0@1", "e1@1", "?3@1"}},
      {"lam", "", true, {"pi@0", "f@0", "a@0", "b@0", "g@1", "lam@1", "?3@1"}},
      {"", "lam", false, {"pi@0", "f@0", "a@0", "b@0", "g@1", "lam@1"}},
      {"pi", "", true, {"pi@0"}},
      {"", "pi", false, {"pi@0"}},
  };
  for (const Case& c : cases) {
    Trace trace;
    trace.skipAt = c.skipAt;
    trace.stopAt = c.stopAt;
    EXPECT_EQ(fold<Builtin>(value, 0, trace), c.completes) << c.skipAt << c.stopAt;
    EXPECT_EQ(trace.met, c.met) << c.skipAt << c.stopAt;
  }
  Trace all;
  fold<Builtin>(value, 0, all);
  const std::vector<std::string> postOrder = {"a", "b", "f", "U", "e0", "e1", "lam", "?3", "g", "pi"};
  EXPECT_EQ(all.finished, postOrder);
}

// A value of 2^depth leaves held as `depth` distinct nodes, each the two
// arguments of the one above.
V doubling(int depth, V leaf) {
  V v = std::move(leaf);
  for (int k = 0; k < depth; ++k) v = vfree("p", {v, v});
  return v;
}

struct CountShared {
  static constexpr bool visitSharedOnce = true;
  std::int64_t met = 0, finished = 0;
  Go pre(const V&, const NoCtx&) {
    ++met;
    return Go::Descend;
  }
  void post(const V&, const NoCtx&) { ++finished; }
};

TEST(ValueWalk, FoldWalksBelowASharedNodeOnce) {
  const V value = doubling(60, vmeta(1));
  CountShared policy;
  EXPECT_TRUE(fold<Builtin>(value, policy));
  // `pre` sees both occurrences of every shared node; below each distinct
  // node the walk goes once.
  EXPECT_EQ(policy.met, 1 + 2 * 60);
  EXPECT_EQ(policy.finished, 61);
}

// Replaces meta 1 by `nat`, walks meta 2's solution (meta 1) in its place,
// and counts the steps.
struct SolveMetas {
  static constexpr bool shareResults = true;
  int steps = 0;
  Step pre(const V& v, const NoCtx&) {
    ++steps;
    if (const auto* m = v.asMeta()) {
      if (m->meta.id == 1) return Step::done(vnat());
      if (m->meta.id == 2) return Step::instead(vmeta(1));
    }
    return Step::descend();
  }
};

TEST(ValueWalk, RewriteSharesUnchangedNodesAndRewritesSharedNodesOnce) {
  const V untouched = vfree("f", {vfree("a"), vpi(vnat(), vfree("b"))});
  const V value = vfree("g", {untouched, vmeta(2), doubling(12, vmeta(1))});
  SolveMetas policy;
  const V out = rewrite<Builtin>(value, policy);
  EXPECT_EQ(out, vfree("g", {untouched, vnat(), doubling(12, vnat())}));
  // The argument without metas is the same node; the shared nodes of the
  // doubling were rewritten once and their results are shared too.
  EXPECT_TRUE(out.asFreeVar()->spine[0].expr.sameNode(untouched));
  const V& top = out.asFreeVar()->spine[2].expr;
  EXPECT_TRUE(top.asFreeVar()->spine[0].expr.sameNode(top.asFreeVar()->spine[1].expr));
  // g, the five nodes of `untouched`, meta 2 and meta 1 in its place, and
  // the 13 distinct nodes of the doubling (not its 2^13 - 1 occurrences).
  EXPECT_EQ(policy.steps, 1 + 5 + 2 + 13);

  // Nothing to change: the root itself comes back; a root replaced or
  // walked in its place.
  SolveMetas none;
  EXPECT_TRUE(rewrite<Builtin>(untouched, none).sameNode(untouched));
  EXPECT_EQ(rewrite<Builtin>(vmeta(1), none), vnat());
  EXPECT_EQ(rewrite<Builtin>(vmeta(2), none), vnat());
  const V leaf = vfree("a");
  EXPECT_TRUE(rewrite<Builtin>(leaf, none).sameNode(leaf));
}

// SolveMetas keeping its results across rewrites.
struct SolveMetasLasting : SolveMetas {
  Torvane::Expr::Normalised::ValueWalk::SharedResults<Builtin> table;
  Torvane::Expr::Normalised::ValueWalk::SharedResults<Builtin>& sharedResults() { return table; }
};

TEST(ValueWalk, ATableOfThePolicysOwnCarriesResultsFromOneRewriteToTheNext) {
  const V shared = doubling(12, vmeta(1));
  SolveMetasLasting policy;
  const V first = rewrite<Builtin>(shared, policy);
  EXPECT_EQ(first, doubling(12, vnat()));
  EXPECT_EQ(policy.steps, 13);
  // What the first rewrite met below its root is done in the next, which
  // walks only its own root: the result is the same node.
  const V& below = shared.asFreeVar()->spine[0].expr;
  const V second = rewrite<Builtin>(vfree("k", {below}), policy);
  EXPECT_EQ(policy.steps, 13 + 1);
  EXPECT_TRUE(second.asFreeVar()->spine[0].expr.sameNode(first.asFreeVar()->spine[0].expr));
  // A root's result is kept when the policy adds it: then the root is done
  // too, and only h and meta 2 with its replacement are walked.
  policy.table.emplace(shared.node(), std::pair<V, V>{shared, first});
  const V third = rewrite<Builtin>(vfree("h", {shared, vmeta(2)}), policy);
  EXPECT_EQ(policy.steps, 14 + 3);
  EXPECT_TRUE(third.asFreeVar()->spine[0].expr.sameNode(first));
  // Without a table of its own every rewrite starts afresh.
  SolveMetas fresh;
  rewrite<Builtin>(shared, fresh);
  rewrite<Builtin>(shared, fresh);
  EXPECT_EQ(fresh.steps, 2 * 13);
}

// Rebuilds `and` nodes whose arguments changed as `or` nodes.
struct AndToOr {
  Step pre(const V& v, const NoCtx&) { return label(v) == "x" ? Step::done(vfree("y")) : Step::descend(); }
  V rebuild(const V& v, std::vector<V> kids, const NoCtx&) {
    if (!v.asBuiltin()) return Torvane::Expr::Normalised::ValueWalk::withChildren<Builtin>(v, std::move(kids));
    return vfun(BuiltinFunction::Or(), std::move(kids));
  }
};

TEST(ValueWalk, RewriteRebuildsOnlyChangedNodesThroughTheHook) {
  const V unchanged = vfun(BuiltinFunction::And(), {vfree("a"), vfree("b")});
  const V value = vfree("f", {vfun(BuiltinFunction::And(), {vfree("x"), vfree("b")}), unchanged});
  AndToOr policy;
  const V out = rewrite<Builtin>(value, policy);
  EXPECT_EQ(out, vfree("f", {vfun(BuiltinFunction::Or(), {vfree("y"), vfree("b")}), unchanged}));
  EXPECT_TRUE(out.asFreeVar()->spine[1].expr.sameNode(unchanged));
}

// SolveMetas, entering closures: a free variable `old` in a body becomes
// `new`.
struct SolveMetasInClosures : SolveMetas {
  static constexpr bool rewriteClosures = true;
  E closureBody(const VLamNode<Builtin>& lam, const NoCtx&) {
    return lam.body.asFreeVar() && lam.body.asFreeVar()->identifier.name == "old" ? fv("new") : lam.body;
  }
};

TEST(ValueWalk, RewriteEntersClosuresOnlyWhenThePolicyAsks) {
  // lam [?1, e] : ?2. body, for each body.
  const Env env = envOf({vfree("e"), vmeta(1)});
  const V withMetas = vlam(env, bv(0), vmeta(2));
  SolveMetas leaves;
  EXPECT_TRUE(rewrite<Builtin>(withMetas, leaves).sameNode(withMetas));

  SolveMetasInClosures policy;
  const V out = rewrite<Builtin>(withMetas, policy);
  ASSERT_EQ(out.kind(), ValueKind::VLam);
  EXPECT_EQ(out.asLam()->binder.type, vnat());
  std::vector<V> entries;
  out.asLam()->env.forEach([&](const EnvEntry<Builtin>& e) { entries.push_back(e.value); });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], vnat());  // innermost first
  EXPECT_EQ(entries[1], vfree("e"));

  // Only the body changes: a new closure over the same environment.
  const Env clean = envOf({vfree("e")});
  const V oldBody = vlam(clean, fv("old"));
  const V renamed = rewrite<Builtin>(vfree("f", {oldBody}), policy).asFreeVar()->spine[0].expr;
  EXPECT_TRUE(renamed.asLam()->body.asFreeVar() && renamed.asLam()->body.asFreeVar()->identifier.name == "new");
  std::vector<V> kept;
  renamed.asLam()->env.forEach([&](const EnvEntry<Builtin>& e) { kept.push_back(e.value); });
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], vfree("e"));

  // Nothing to change: the closure itself comes back.
  const V same = vlam(clean, bv(1));
  EXPECT_TRUE(rewrite<Builtin>(same, policy).sameNode(same));
}

TEST(ValueWalk, DeepValuesDoNotDeepenTheStack) {
  // A 100,000-deep nest of spines and function types, a meta at the bottom.
  V deep = vmeta(1);
  for (int k = 0; k < 100000; ++k) deep = k % 2 ? vfree("s", {deep}) : vpi(vnat(), deep);
  EXPECT_TRUE(deep.hasMetas());

  struct Count {
    std::int64_t met = 0;
    Go pre(const V&, const NoCtx&) {
      ++met;
      return Go::Descend;
    }
  } count;
  EXPECT_TRUE(fold<Builtin>(deep, count));
  EXPECT_EQ(count.met, 100000 + 50000 + 1);

  SolveMetas policy;
  const V out = rewrite<Builtin>(deep, policy);
  EXPECT_FALSE(out.hasMetas());
  EXPECT_EQ(out.kind(), ValueKind::VFreeVar);
}

// The facts of a value found by walking all of it, without the cache.
std::uint8_t factsByWalking(const V& root) {
  std::uint8_t f = 0;
  std::vector<V> todo{root};
  while (!todo.empty()) {
    const V v = todo.back();
    todo.pop_back();
    switch (v.kind()) {
    case ValueKind::VUniverse: f |= ValueFacts::hasNonSpine; break;
    case ValueKind::VPi:
      f |= ValueFacts::hasNonSpine;
      todo.push_back(v.asPi()->binder.type);
      todo.push_back(v.asPi()->body);
      break;
    case ValueKind::VLam:
      f |= ValueFacts::hasNonSpine;
      if (v.asLam()->body.hasMetas()) f |= ValueFacts::hasMetas;
      todo.push_back(v.asLam()->binder.type);
      v.asLam()->env.forEach([&](const EnvEntry<Builtin>& e) { todo.push_back(e.value); });
      break;
    default:
      if (v.kind() == ValueKind::VMeta) f |= ValueFacts::hasMetas;
      if (v.kind() == ValueKind::VFreeVar) f |= ValueFacts::hasFreeVar;
      if (const auto* b = v.asBuiltin(); b && b->builtin.asFunction()) {
        const auto k = b->builtin.asFunction()->kind();
        if (k == BuiltinFunction::Kind::If || k == BuiltinFunction::Kind::MinRat || k == BuiltinFunction::Kind::MaxRat)
          f |= ValueFacts::hasConditional;
      }
      for (const VA& a : *v.spine()) todo.push_back(a.expr);
      break;
    }
  }
  return f;
}

// The bound of the levels of a value found by walking it as re-evaluation
// does (spines, closure environments; not universes and function types).
std::uint16_t levelsByWalking(const V& root) {
  std::int64_t highest = -1;
  std::vector<V> todo{root};
  while (!todo.empty()) {
    const V v = todo.back();
    todo.pop_back();
    if (v.kind() == ValueKind::VUniverse || v.kind() == ValueKind::VPi) continue;
    if (v.kind() == ValueKind::VLam) {
      v.asLam()->env.forEach([&](const EnvEntry<Builtin>& e) { todo.push_back(e.value); });
      continue;
    }
    if (const auto* b = v.asBoundVar()) highest = std::max(highest, b->level.value);
    for (const VA& a : *v.spine()) todo.push_back(a.expr);
  }
  return static_cast<std::uint16_t>(highest + 1);
}

TEST(ValueWalk, CachedFactsAgreeWithAFullWalk) {
  const E metaBody = app(fv("h"), {E::Meta({}, MetaID{4})});
  const std::vector<std::pair<std::string, V>> values = {
      {"builtin type", vnat()},
      {"universe", V::VUniverse({0})},
      {"bound variable", V::VBoundVar(Lv(2))},
      {"bound variables in a spine", vfree("f", {V::VBoundVar(Lv(1)), vfun(BuiltinFunction::Not(), {V::VBoundVar(Lv(4))})})},
      {"bound variable under a function type", vpi(vnat(), V::VBoundVar(Lv(3)))},
      {"bound variable in a closure's environment", vlam(envOf({V::VBoundVar(Lv(5))}), bv(0))},
      {"free variable deep in a builtin's spine", vfun(BuiltinFunction::Not(), {vfun(BuiltinFunction::Not(), {vfree("a")})})},
      {"meta", vmeta(1)},
      {"meta deep in a spine", vfree("f", {vfree("g", {vfree("a"), vmeta(1)})})},
      {"plain spine", vfree("f", {vfree("a"), V::VBoundVar(Lv(0))})},
      {"if", vfun(BuiltinFunction::If(), {vfree("c"), vfree("a"), vfree("b")})},
      {"max under and", vfun(BuiltinFunction::And(), {vfun(BuiltinFunction::MaxRat(), {vfree("a"), vfree("b")})})},
      {"min", vfun(BuiltinFunction::MinRat(), {})},
      {"other function", vfun(BuiltinFunction::Not(), {vfree("a")})},
      {"function type", vpi(vnat(), vfree("a"))},
      {"meta in a function type's binder", vpi(vmeta(2), vfree("a"))},
      {"if in a function type's body", vpi(vnat(), vfun(BuiltinFunction::If(), {}))},
      {"closure", vlam(Env(), bv(0))},
      {"meta in a closure's body", vlam(Env(), metaBody)},
      {"meta in a closure's environment", vlam(envOf({vfree("a"), vmeta(3), vfree("b")}), bv(0))},
      {"if in a closure's binder type", vlam(Env(), bv(0), vfun(BuiltinFunction::If(), {}))},
      {"closure in a spine", vfree("f", {vlam(envOf({vfree("a")}), bv(1))})},
  };
  for (const auto& [name, v] : values) {
    EXPECT_EQ(v.facts(), factsByWalking(v)) << name;
    EXPECT_EQ(v.levels(), levelsByWalking(v)) << name;
  }
}

} // namespace
