/*
 * Tests for expression traversals that take the caller's own callback, and for small queries on
 * expressions. The first tests pass mapBuiltins an update that records its calls or swaps a
 * builtin, then check call order, arguments, provenances and the rebuilt term. The free variable
 * test hands control to the update itself, which decides whether to go on into the arguments,
 * while a hook around binder bodies keeps a depth counter. The rest cover beta reduction by
 * argument lists, joining programs, a nest 100,000 deep, and head, meta and argument lookups.
 * Expressions compare equal whatever their provenance, so provenances are checked separately.
 */
#include "Torvane/Compile/Prelude/Traversals.hpp"

#include <gtest/gtest.h>

#include <string>

#include "CoreFixtures.hpp"
#include "Torvane/Compile/Prelude/Utils.hpp"

namespace {

using namespace CoreFixtures;
using namespace Torvane::Compile::Prelude;
using Torvane::Syntax::Identifier;
using Torvane::Syntax::Module;

// Records every call of a builtin update and replaces each builtin by the
// free variable named after its debug form.
struct Recorder {
  struct Call {
    Provenance app, builtin;
    std::string name;
    std::vector<A> args;
  };
  std::vector<Call> calls;
  E operator()(const Provenance& pa, const Provenance& pb, const Builtin& b, std::vector<A> args) {
    // The arguments are copied into the record here because the return below moves them into the
    // new application.
    calls.push_back(Call{pa, pb, Torvane::Syntax::showBuiltin(b), args});
    E head = fv(Torvane::Syntax::showBuiltin(b), pb);
    return args.empty() ? head : appArgs(head, std::move(args), pa);
  }
};

// Different provenances let the test tell which builtin a recorded call came from.
const E natB = bi(Builtin(BuiltinType::Nat), prov(1));
const E boolB = bi(Builtin(BuiltinType::Bool), prov(2));

TEST(Traversals, BuiltinUpdatesSeeProvenancesArgumentsAndOrder) {
  Recorder rec;
  // Captures rec by reference, so the recorded calls are readable here however mapBuiltins passes
  // its callable around.
  auto update = [&](const Provenance& pa, const Provenance& pb, const Builtin& b, std::vector<A> args) {
    return rec(pa, pb, b, std::move(args));
  };
  // A builtin alone: its own provenance twice and no arguments.
  EXPECT_EQ(mapBuiltins<Builtin>(update, natB), fv("BuiltinType Nat"));
  // ASSERT rather than EXPECT: the lines below index calls[0], which must exist.
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].app, prov(1));
  EXPECT_EQ(rec.calls[0].builtin, prov(1));
  EXPECT_TRUE(rec.calls[0].args.empty());

  // Inner builtins first; their replacements arrive among the arguments.
  rec.calls.clear();
  const E listHead = bi(Builtin(BuiltinType::List), prov(3));
  // The lambda's binder type is met first (Bool), then the argument (Nat), then the head it is
  // applied to (List), whose call already holds Nat's replacement.
  const E e = lam(boolB, appArgs(listHead, {arg(natB, Visibility::Implicit(true))}, prov(4)));
  const E out = mapBuiltins<Builtin>(update, e);
  ASSERT_EQ(rec.calls.size(), 3u);
  EXPECT_EQ(rec.calls[0].name, "BuiltinType Bool");
  EXPECT_EQ(rec.calls[1].name, "BuiltinType Nat");
  EXPECT_EQ(rec.calls[2].name, "BuiltinType List");
  EXPECT_EQ(rec.calls[2].app, prov(4));
  EXPECT_EQ(rec.calls[2].builtin, prov(3));
  ASSERT_EQ(rec.calls[2].args.size(), 1u);
  EXPECT_EQ(rec.calls[2].args[0].expr, fv("BuiltinType Nat"));
  EXPECT_EQ(rec.calls[2].args[0].visibility, Visibility::Implicit(true));
  EXPECT_EQ(out, lam(fv("BuiltinType Bool"), appArgs(fv("BuiltinType List"), {arg(fv("BuiltinType Nat"), Visibility::Implicit(true))})));

  // An update's application is kept as it is, but merged into an enclosing
  // application when that one is rebuilt.
  rec.calls.clear();
  const E merged = mapBuiltins<Builtin>(update, appArgs(natB, {arg(boolB)}));
  EXPECT_EQ(merged, app(fv("BuiltinType Nat"), {fv("BuiltinType Bool")}));
  const E withBuiltinHead = mapBuiltins<Builtin>(
      [](const Provenance& pa, const Provenance&, const Builtin&, std::vector<A> args) {
        // Nat has one argument here, so the second branch runs and gives h applied to Type 0. That
        // application is an argument of bv(1), not its head, so it stays nested.
        return args.empty() ? app(fv("g"), {bv(9)}) : appArgs(fv("h"), std::move(args), pa);
      },
      appArgs(bv(1), {arg(appArgs(natB, {arg(type0())}))}));
  EXPECT_EQ(withBuiltinHead, app(bv(1), {app(fv("h"), {type0()})}));
  // bv(0) applied to Nat and then to Type 0 comes out as one application with two arguments; g
  // applied to bv(9) stands in an argument position and is not flattened.
  const E headReplaced = mapBuiltins<Builtin>(
      [](const Provenance&, const Provenance&, const Builtin&, std::vector<A>) { return app(fv("g"), {bv(9)}); },
      appArgs(appArgs(bv(0), {arg(natB)}), {arg(type0())}));
  EXPECT_EQ(headReplaced, appArgs(bv(0), {arg(app(fv("g"), {bv(9)})), arg(type0())}));
}

TEST(Traversals, BuiltinsConvertToAnotherSetAndLeavesMove) {
  using Torvane::Syntax::Name;
  using NE = Torvane::Syntax::Expr<Name, Builtin>;
  // The same traversal on names instead of indices: a lambda over x whose body applies Nat to x.
  const NE namedExpr = NE::Lam({}, Torvane::Syntax::Binder<Name, Builtin>{{}, named("x"), Visibility::Explicit(),
                                                                        Relevance::Relevant, NE::Universe({}, {0})},
                           NE::App({}, NE::Builtin({}, Builtin(BuiltinType::Nat)),
                                   {Torvane::Syntax::Arg<Name, Builtin>{{}, Visibility::Explicit(), Relevance::Relevant,
                                                                        NE::BoundVar({}, "x")}}));
  std::size_t calls = 0;
  const NE out = mapBuiltins<Builtin>(
      [&](const Provenance& pa, const Provenance& pb, const Builtin& b, std::vector<Torvane::Syntax::Arg<Name, Builtin>> args) {
        ++calls;
        return NE::App(pa, NE::Builtin(pb, Builtin(BuiltinType::Int)), std::move(args));
      },
      namedExpr);
  // A builtin at the head of an application gives one call, with the arguments, not a second one
  // for the bare head.
  EXPECT_EQ(calls, 1u);
  EXPECT_EQ(out.asLam()->body.asApp()->fun, NE::Builtin({}, Builtin(BuiltinType::Int)));
  // Without builtins, nothing is rebuilt.
  const E noBuiltins = lam(type0(), app(fv("f"), {bv(0)}));
  EXPECT_TRUE(mapBuiltins<Builtin>(Recorder{}, noBuiltins).sameNode(noBuiltins));
}

TEST(Traversals, FreeVariables) {
  const E g = app(fv("g"), {fv("f")});
  const E e = app(fv("f"), {g});
  // The update is called for the outer reference only; it decides whether
  // to traverse the arguments.
  std::vector<std::string> seen;
  std::vector<int> depths;
  int depth = 0;
  // The depth is raised only while body() runs, so the hook must call it before lowering the
  // counter again; an update run inside then reads its own binder depth.
  BinderHook<Ix, Builtin> hook = [&](const Bd&, const std::function<E()>& body) {
    ++depth;
    E out = body();
    --depth;
    return out;
  };
  // Ignores the traversal it is given, so the f inside g's argument is neither renamed nor
  // recorded.
  FreeVarUpdate<Ix, Builtin> renameNoRecurse = [&](const FreeVarTraversal<Ix, Builtin>&, const Provenance& pa,
                                                   const Provenance& pv, const Identifier& id,
                                                   const std::vector<A>& args) {
    seen.push_back(id.name);
    depths.push_back(depth);
    return normAppList(pa, fv(id.name + "'", pv), args);
  };
  EXPECT_EQ(traverseFreeVarsM(hook, renameNoRecurse, e), app(fv("f'"), {g}));
  EXPECT_EQ(seen, std::vector<std::string>{"f"});

  FreeVarUpdate<Ix, Builtin> renameAll = [&](const FreeVarTraversal<Ix, Builtin>& traverse, const Provenance& pa,
                                             const Provenance& pv, const Identifier& id, const std::vector<A>& args) {
    seen.push_back(id.name);
    depths.push_back(depth);
    std::vector<A> out;
    // Only the expression is traversed; visibility, relevance and provenance are carried over
    // unchanged.
    for (const A& a : args) out.push_back(A{a.provenance, a.visibility, a.relevance, traverse(a.expr)});
    return normAppList(pa, fv(id.name + "'", pv), out);
  };
  seen.clear();
  depths.clear();
  // The hook wraps each body under a binder (here: counts the depth); binder
  // types are outside it.
  const E under = pi(fv("T"), lam(fv("U"), e));
  EXPECT_EQ(traverseFreeVarsM(hook, renameAll, under), pi(fv("T'"), lam(fv("U'"), app(fv("f'"), {app(fv("g'"), {fv("f'")})}))));
  EXPECT_EQ(seen, (std::vector<std::string>{"T", "U", "f", "g", "f"}));
  // T is the pi's binder type, at depth 0. U is a binder type too, but inside the pi's body, so 1.
  // The three references in the lambda's body are under both binders, so 2.
  EXPECT_EQ(depths, (std::vector<int>{0, 1, 2, 2, 2}));

  EXPECT_EQ(freeVarsIn(e), (std::set<Identifier>{{Module::User, "f"}, {Module::User, "g"}}));
  EXPECT_TRUE(freeVarsIn(lam(type0(), bv(0))).empty());
  // The let's bound term, its type and its body all count; a occurs twice but the set holds it
  // once, giving a, b and c.
  EXPECT_EQ(freeVarsIn(E::Let({}, fv("a"), binder(fv("b")), pi(fv("c"), fv("a")))).size(), 3u);
}

TEST(Traversals, SubstArgsAndMergeImports) {
  // bv(1) is the outer variable and bv(0) the inner, so a replaces bv(1), b replaces bv(0), and c
  // is left over as an argument.
  const E twoLams = lam(type0(), lam(type0(), app(bv(1), {bv(0)})));
  // Two leading lambdas and three arguments: two reductions, then applied.
  EXPECT_EQ(substArgs(prov(1), twoLams, {arg(fv("a")), arg(fv("b")), arg(fv("c"))}),
            app(fv("a"), {fv("b"), fv("c")}));
  // One argument: one reduction, the inner lambda stays.
  EXPECT_EQ(substArgs(prov(1), twoLams, {arg(fv("a"))}), lam(type0(), app(fv("a"), {bv(0)})));
  // No arguments: the expression itself, with its own provenance.
  const E x = fv("x", prov(2));
  EXPECT_TRUE(substArgs(prov(1), x, {}).sameNode(x));
  const E applied = substArgs(prov(3), x, {arg(fv("y"))});
  EXPECT_EQ(applied, app(fv("x"), {fv("y")}));
  EXPECT_EQ(applied.provenance(), prov(3));

  using Prog = Torvane::Syntax::Prog<Ix, Builtin>;
  using Torvane::Syntax::DefAbstract;
  using Torvane::Syntax::DefAbstractSort;
  auto decl = [](const std::string& n) {
    return Torvane::Syntax::Decl<Ix, Builtin>{DefAbstract<E>{{}, {Module::User, n}, DefAbstractSort::PostulateDef(), type0()}};
  };
  const Prog own{{decl("c")}};
  EXPECT_EQ(mergeImports<E>({}, own), own);
  // Imports come first in the order given, the program's own declarations last, and the repeated a
  // is not removed.
  EXPECT_EQ(mergeImports<E>({Prog{{decl("a"), decl("b")}}, Prog{{decl("a")}}}, own),
            (Prog{{decl("a"), decl("b"), decl("a"), decl("c")}}));
}

TEST(Traversals, DeepNests) {
  E chain = bi(Builtin(BuiltinConstructor::Nil()));
  // Each round wraps the chain in a Cons with one x, so there are 100,000 Cons and one Nil:
  // 100,001 updates, one distinct free variable, and 100,000 occurrences of it.
  for (int k = 0; k < 100000; ++k) chain = app(bi(Builtin(BuiltinConstructor::Cons())), {fv("x"), chain});
  std::size_t calls = 0;
  const E out = mapBuiltins<Builtin>(
      [&](const Provenance& pa, const Provenance& pb, const Builtin& b, std::vector<A> args) {
        ++calls;
        return normAppList(pa, bi(b, pb), std::move(args));
      },
      chain);
  EXPECT_EQ(calls, 100001u);
  EXPECT_EQ(freeVarsIn(out).size(), 1u);
  EXPECT_EQ(Utils::freeNamesIn(out).size(), 100000u);
}

TEST(Utils, SmallQueries) {
  using namespace Torvane::Compile::Prelude::Utils;
  EXPECT_TRUE(isTypeUniverse(E::Universe({}, {5})));
  EXPECT_FALSE(isTypeUniverse(bv(0)));
  // Order met, repetitions kept.
  std::vector<std::string> names;
  for (const auto& id : freeNamesIn(app(fv("f"), {app(fv("g"), {fv("f")})}))) names.push_back(id.name);
  EXPECT_EQ(names, (std::vector<std::string>{"f", "g", "f"}));
  names.clear();
  // Order within a let is bound term, binder type, body; within a pi, binder type before body.
  for (const auto& id : freeNamesIn(E::Let({}, fv("a"), binder(fv("b")), pi(fv("c"), fv("d"))))) names.push_back(id.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d"}));

  const E f = app(fv("f"), {bv(0)});
  EXPECT_EQ(toHead(f).first, fv("f"));
  EXPECT_EQ(toHead(f).second.size(), 1u);
  EXPECT_TRUE(toHead(bv(0)).second.empty());
  EXPECT_EQ(exprHead(f), fv("f"));
  EXPECT_EQ(exprHead(bv(3)), bv(3));

  const E meta = E::Meta({}, {4});
  EXPECT_EQ(getMetaID(meta), Torvane::Syntax::MetaID{4});
  EXPECT_EQ(getMetaID(app(meta, {bv(0)})), Torvane::Syntax::MetaID{4});
  // The meta is found bare or directly under one application. Here the outer application's
  // function is itself an application, so there is no answer.
  EXPECT_EQ(getMetaID(appArgs(app(meta, {bv(0)}), {arg(bv(1))})), std::nullopt);

  // The last argument is explicit but irrelevant: onlyExplicit keeps it and getRelevantArg rejects
  // it. The instance argument counts as neither explicit nor implicit.
  const std::vector<A> args = {arg(bv(0)), arg(bv(1), Visibility::Implicit()), arg(bv(2), Visibility::Instance()),
                               arg(bv(3), Visibility::Explicit(), Relevance::Irrelevant)};
  EXPECT_EQ(onlyExplicit(args), (std::vector<E>{bv(0), bv(3)}));
  EXPECT_EQ(filterOutNonExplicitArgs(args), onlyExplicit(args));
  EXPECT_EQ(getExplicitArg(args[1]), std::nullopt);
  EXPECT_EQ(getImplicitArg(args[1]), bv(1));
  EXPECT_EQ(getImplicitArg(args[2]), std::nullopt);
  EXPECT_EQ(getRelevantArg(args[3]), std::nullopt);
  EXPECT_EQ(getRelevantArg(args[0]), bv(0));

  EXPECT_EQ(getBinderName(binder(type0(), named("y"))), "y");
  try {
    getBinderName(binder(type0(), unnamed()));
    // Reached only if nothing was thrown; without it a missing error would pass unnoticed.
    FAIL() << "expected a developer error";
  } catch (const Torvane::Prelude::DeveloperError& err) {
    EXPECT_STREQ(err.what(), "Binder unexpectedly does not appear to have a name");
  }
}

} // namespace
