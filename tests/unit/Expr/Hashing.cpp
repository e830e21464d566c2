/*
 * Compares hashes of expressions, values, arguments and binders with fixed numbers and with the
 * same hash put together by hand. A hash is a running 64-bit number: a node mixes in its tag and
 * then its parts in order, and the result so far is the salt for the next part. Calling hash is
 * the same as calling hashWithSalt with defaultSalt. The tests fix exact results as well as which
 * fields count, so a changed tag, order or field makes them fail.
 */
#include "Torvane/Expr/Hashing.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CoreFixtures.hpp"

namespace {

using namespace CoreFixtures;
using Torvane::Expr::Hashing::defaultSalt;
using Torvane::Expr::Hashing::hash;
using Torvane::Expr::Hashing::hashWithSalt;

// One step of the running hash: multiply, then XOR. Unsigned arithmetic wraps modulo 2^64, and the
// order of the two matters: mix(1, 4) is 0x100000001B3 XOR 4, which is 0x100000001B7.
constexpr std::uint64_t mix(std::uint64_t h, std::uint64_t v) { return (h * 1099511628211ULL) ^ v; }

TEST(Hashing, TestVectors) {
  const A explicitArg0 = arg(bv(0));
  struct Case {
    std::string name;
    std::uint64_t actual, expected;
  };
  // In the worked cases, BoundVar mixes tag 4 and then its index, and its provenance leaves no
  // trace. VBuiltin mixes tag 6, the builtin and 0 for the empty spine. VLam mixes tag 1, the
  // binder, 0 for the empty environment and then the body.
  const std::vector<Case> cases = {
      {"BoundVar 0", hash(bv(0)), 0x8328407B4EB6921ULL},
      {"Universe 0", hash(type0()), 0x8328807B4EB6FEDULL},
      {"Meta 5", hash(E::Meta({}, {5})), 0x8328107B4EB640DULL},
      {"explicit relevant argument of BoundVar 0", hash(explicitArg0), 0xED202687F403D752ULL},
      {"App of BoundVar 1 to that argument", hash(appArgs(bv(1), {explicitArg0})), 0x6F1F3BC888A0C7F0ULL},
      {"VBoundVar 2, empty spine", hash(V::VBoundVar(Lv(2))), 0xD93C12186C00BC84ULL},
      // Worked cases with an arbitrary salt.
      {"BoundVar 3 with salt 42", hashWithSalt(42, bv(3, prov(1))), mix(mix(42, 4), 3)},
      {"VBuiltin with an empty spine",
       hashWithSalt(42, vnat()),
       mix(hashWithSalt(mix(42, 6), Builtin(BuiltinType::Nat)), 0)},
      {"VLam with an empty environment",
       hashWithSalt(42, V::VLam(vbinder(vnat()), Env(), bv(0))),
       hashWithSalt(mix(hashWithSalt(mix(42, 1), vbinder(vnat())), 0), bv(0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.actual, c.expected);
  }
}

TEST(Hashing, ArgumentsPassOnThePrecomputedSalts) {
  // (Explicit, Implicit, Instance) x (Relevant, Irrelevant).
  struct Case {
    Visibility visibility;
    Relevance relevance;
    // The salt from which the argument's expression is hashed. Expression arguments and value
    // arguments use the same one for the same visibility and relevance.
    std::uint64_t salt;
  };
  const std::vector<Case> cases = {
      {Visibility::Explicit(), Relevance::Relevant, 0x835EE07B4EE5316ULL},
      {Visibility::Explicit(), Relevance::Irrelevant, 0x835EF07B4EE54C9ULL},
      {Visibility::Implicit(), Relevance::Relevant, 0x8395407B4F1363FULL},
      {Visibility::Implicit(true), Relevance::Irrelevant, 0x8395307B4F1348CULL},
      {Visibility::Instance(), Relevance::Relevant, 0x83CBA07B4F41968ULL},
      {Visibility::Instance(true), Relevance::Irrelevant, 0x83CBB07B4F41B1BULL},
  };
  for (const Case& c : cases) {
    // Printed in decimal, while the table gives the salts in hexadecimal.
    SCOPED_TRACE(c.salt);
    EXPECT_EQ(hash(arg(fv("x"), c.visibility, c.relevance)), hashWithSalt(c.salt, fv("x")));
    EXPECT_EQ(hash(varg(vnat(), c.visibility, c.relevance)), hashWithSalt(c.salt, vnat()));
  }
}

TEST(Hashing, WhatTakesPartAndWhatDoesNot) {
  // Pairs that must hash alike, and pairs that must not.
  struct Case {
    std::string name;
    std::uint64_t a, b;
    bool same;
  };
  // These two differ in both name and provenance, so equal hashes show that neither takes part.
  const Bd named1 = binder(type0(), named("x"), Visibility::Explicit(), Relevance::Relevant, prov(1));
  const Bd named2 = binder(type0(), named("y"), Visibility::Explicit(), Relevance::Relevant, prov(2));
  const E oneArg = app(fv("f"), {bv(0)});
  const E threeArgs = app(fv("f"), {bv(0), bv(1), bv(2)});
  // Repeats the hash of threeArgs step by step: tag 1, the function, the three arguments from left
  // to right, and last 2, one less than the number of arguments.
  std::uint64_t threeArgsByHand = mix(defaultSalt, 1);
  threeArgsByHand = hashWithSalt(threeArgsByHand, fv("f"));
  for (int k = 0; k < 3; ++k) threeArgsByHand = hashWithSalt(threeArgsByHand, arg(bv(k)));
  threeArgsByHand = mix(threeArgsByHand, 2);
  // The three closures differ only in their single environment entry: A and B in its name, A and C
  // in its value. Unlike binder names, the entry's name counts.
  const V closureA = V::VLam(vbinder(vnat()), Env().extend(std::nullopt, vnat()), bv(0));
  const V closureB = V::VLam(vbinder(vnat()), Env().extend(std::string("n"), vnat()), bv(0));
  const V closureC = V::VLam(vbinder(vnat()), Env().extend(std::nullopt, V::VBoundVar(Lv(0))), bv(0));
  const std::vector<Case> cases = {
      {"provenance anywhere inside",
       hash(lam(type0(prov(1)), app(fv("f", prov(2)), {bv(0, prov(3))}, prov(4)), prov(5))),
       hash(lam(type0(), app(fv("f"), {bv(0)}))), true},
      {"binder names", hash(named1), hash(named2), true},
      {"binder display-form flag", hash(binder(type0(), named("x", true))), hash(binder(type0(), named("x", false))),
       false},
      {"inserted flag of an argument", hash(arg(bv(0), Visibility::Implicit(true))),
       hash(arg(bv(0), Visibility::Implicit(false))), true},
      {"application to three arguments mixes in 2", hash(threeArgs), threeArgsByHand, true},
      {"one argument or three", hash(oneArg), hash(threeArgs), false},
      {"closure environment entry name", hash(closureA), hash(closureB), false},
      {"closure environment entry value", hash(closureA), hash(closureC), false},
      {"value binder names", hash(V::VPi(vbinder(vnat(), named("a")), vnat())),
       hash(V::VPi(vbinder(vnat(), named("b"), prov(3)), vnat())), true},
      {"free variable module", hash(fv("Tensor")),
       hash(E::FreeVar({}, {Torvane::Syntax::Module::StdLib, "Tensor"})), false},
      {"hole names", hash(E::Hole({}, "_a")), hash(E::Hole({}, "_b")), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One check serves both kinds of row, since it compares whether the hashes agree with whether
    // they should.
    EXPECT_EQ(c.a == c.b, c.same);
  }
  // Equal values must hash alike, so closures with different hashes must also compare unequal.
  EXPECT_FALSE(closureA == closureB);
  EXPECT_FALSE(closureA == closureC);
}

TEST(Hashing, HashIsHashWithSaltOfTheDefaultSalt) {
  const E e = lam(type0(), app(fv("f"), {bv(0)}));
  // Gives the value a spine of two arguments that differ in relevance, so the default salt is also
  // checked on a value with arguments.
  const V v = V::VBuiltin(Builtin(BuiltinType::Vector), {varg(vnat()), varg(V::VBoundVar(Lv(1)), Visibility::Explicit(), Relevance::Irrelevant)});
  EXPECT_EQ(hash(e), hashWithSalt(defaultSalt, e));
  EXPECT_EQ(hash(arg(e)), hashWithSalt(defaultSalt, arg(e)));
  EXPECT_EQ(hash(binder(e)), hashWithSalt(defaultSalt, binder(e)));
  EXPECT_EQ(hash(v), hashWithSalt(defaultSalt, v));
  EXPECT_EQ(hash(varg(v)), hashWithSalt(defaultSalt, varg(v)));
  EXPECT_EQ(hash(vbinder(v)), hashWithSalt(defaultSalt, vbinder(v)));
}

TEST(Hashing, DeepValuesAndExpressions) {
  constexpr int depth = 100000;
  V list = V::VBuiltin(Builtin(BuiltinConstructor::Nil()));
  E chain = bi(Builtin(BuiltinConstructor::Nil()));
  for (int k = 0; k < depth; ++k) {
    // Each step puts the list so far in the second argument, so Nil ends up under 100,000 Cons
    // nodes. A hash that recursed once for each level could exhaust the stack.
    list = V::VBuiltin(Builtin(BuiltinConstructor::Cons()), {varg(vnat()), varg(list)});
    chain = app(bi(Builtin(BuiltinConstructor::Cons())), {type0(), chain});
  }
  EXPECT_EQ(hash(list), hash(list));
  EXPECT_NE(hash(chain), hash(bv(0)));
}

} // namespace
