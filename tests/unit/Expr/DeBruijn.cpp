/*
 * Checks the conversions between levels and indices, their bounds checks, text and byte forms, and
 * then lifting and substitution on whole expressions, arguments and binders. The rewriting tests
 * build a term with the fixture helpers, run one rewrite and compare the result with a term
 * written by hand. Plain equality ignores provenance here, so provenance is compared separately,
 * and sharing of nodes is checked with sameNode. The last test runs the same rewrites on terms
 * 100,000 levels deep.
 */
#include "Torvane/Expr/DeBruijn.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CoreFixtures.hpp"
#include "Torvane/Prelude/Doc.hpp"

namespace {

using namespace CoreFixtures;
using namespace Torvane::Expr::DeBruijn;
using Torvane::Syntax::ExprKind;

TEST(DeBruijn, LevelsAndIndicesConvert) {
  struct Case {
    std::int64_t size, level, index;
  };
  // Both directions compute size - x - 1, so each undoes the other. There is no range check: size
  // 3 and level 5 give 3 - 5 - 1 = -3, and an empty context gives -1 for level 0.
  for (Case c : {Case{3, 0, 2}, Case{3, 2, 0}, Case{1, 0, 0}, Case{3, 5, -3}, Case{0, 0, -1}}) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " level " << c.level);
    EXPECT_EQ(dbLevelToIndex(Lv(c.size), Lv(c.level)), Ix(c.index));
    EXPECT_EQ(dbIndexToLevel(Lv(c.size), Ix(c.index)), Lv(c.level));
  }
  EXPECT_EQ(shiftDBIndex(Ix(2), Lv(3)), Ix(5));
  // Arithmetic wraps instead of overflowing.
  EXPECT_EQ(Ix(INT64_MAX) + Ix(1), Ix(INT64_MIN));
  // Both ends are included, so 0 to 2 gives three levels; an end below the start gives an empty
  // list.
  EXPECT_EQ(lvRange(Lv(0), Lv(2)), (std::vector<Lv>{Lv(0), Lv(1), Lv(2)}));
  EXPECT_TRUE(lvRange(Lv(0), Lv(-1)).empty());
}

TEST(DeBruijn, PositionsRejectNegativeAndTooLargeAlike) {
  // A valid index is its own position, counted from the innermost entry, and must satisfy 0 <=
  // index < size. An empty context therefore has no valid position, not even for index 0.
  EXPECT_EQ(indexPosition(Ix(0), 3), 0u);
  EXPECT_EQ(indexPosition(Ix(2), 3), 2u);
  EXPECT_EQ(indexPosition(Ix(3), 3), std::nullopt);
  EXPECT_EQ(indexPosition(Ix(-1), 3), std::nullopt);
  EXPECT_EQ(indexPosition(Ix(INT64_MIN), 3), std::nullopt);
  EXPECT_EQ(indexPosition(Ix(0), 0), std::nullopt);
  // Levels count from the outermost entry, so the position is size - level - 1: level 0 of 3 is at
  // position 2.
  EXPECT_EQ(levelPosition(Lv(0), 3), 2u);
  EXPECT_EQ(levelPosition(Lv(2), 3), 0u);
  EXPECT_EQ(levelPosition(Lv(3), 3), std::nullopt);
  EXPECT_EQ(levelPosition(Lv(-1), 3), std::nullopt);
}

TEST(DeBruijn, TextDocumentAndBinaryForms) {
  EXPECT_EQ(showIx(Ix(3)), "Ix {unIx = 3}");
  EXPECT_EQ(showIx(Ix(-1)), "Ix {unIx = -1}");
  // The second argument is the surrounding precedence: 10 leaves the text bare and 11 adds
  // parentheses. The minus sign alone adds none, as the case above shows.
  EXPECT_EQ(showIx(Ix(-1), 11), "(Ix {unIx = -1})");
  EXPECT_EQ(showLv(Lv(2), 10), "Lv {unLv = 2}");
  EXPECT_EQ(showLv(Lv(2), 11), "(Lv {unLv = 2})");
  using Torvane::Prelude::layoutAsText;
  EXPECT_EQ(layoutAsText(prettyIx(Ix(3))), "\U0001D4F23");
  EXPECT_EQ(layoutAsText(prettyLv(Lv(-2))), "\U0001D4F5-2");
  EXPECT_EQ(layoutAsText(prettyIxs({Ix(0), Ix(1)})), "[\U0001D4F20, \U0001D4F21]");

  Torvane::Prelude::Encoder out;
  // Each index takes eight bytes, most significant first, with negatives in two's complement, so
  // -2 ends in FE. The second value has eight different bytes, so a wrong byte order would show.
  putIx(out, Ix(-2));
  putIx(out, Ix(0x0102030405060708));
  EXPECT_EQ(out.bytes(), std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFE\x01\x02\x03\x04\x05\x06\x07\x08", 16));
  Torvane::Prelude::Decoder in(out.bytes());
  EXPECT_EQ(getIx(in), Ix(-2));
  EXPECT_EQ(getIx(in), Ix(0x0102030405060708));
  // The two reads above used up all sixteen bytes, so a third must throw instead of returning a
  // value.
  EXPECT_THROW(getIx(in), Torvane::Prelude::DecodeError);

  // The number is XORed into a constant shared by Ix and Lv; hashing 0 therefore shows the
  // constant itself.
  EXPECT_EQ(hash(Ix(0)), 0xAF63BD4C8601B7DFULL);
  EXPECT_EQ(hash(Lv(5)), 0xAF63BD4C8601B7DFULL ^ 5);
}

// A free variable to substitute in, whose own free index must be lifted
// when it moves under binders.
E value() { return app(fv("f", prov(7)), {bv(0)}, prov(7)); }

TEST(DeBruijn, SubstitutionTable) {
  const E v = value();
  struct Case {
    std::string name;
    // Run later, inside the loop, so that a failure carries the case's name. The lambdas capture v
    // and the two lambda terms by reference, which works because those locals outlive the table.
    std::function<E()> run;
    E expected;
  };
  const E lamBody0 = lam(type0(), bv(0));
  // Index 1 in this body skips the lambda's own variable and means index 0 outside it.
  // Substituting here must replace it and lift the value by one: f applied to 0 becomes f applied
  // to 1.
  const E lamBody1 = lam(type0(), bv(1));
  const std::vector<Case> cases = {
      {"lift keeps a variable bound inside", [&] { return liftDBIndices(Lv(1), lamBody0); }, lamBody0},
      {"lift raises a free variable", [] { return liftDBIndices(Lv(1), bv(0)); }, bv(1)},
      {"lift by a negative amount lowers", [] { return liftDBIndices(Lv(-2), bv(1)); }, bv(-1)},
      {"substDBInto index 0 gives the value", [&] { return substDBInto(v, bv(0)); }, v},
      {"substDBInto lowers index 1", [&] { return substDBInto(v, bv(1)); }, bv(0)},
      {"substDBInto lowers index 5", [&] { return substDBInto(v, bv(5)); }, bv(4)},
      {"substDBInto under a lambda lifts the value",
       [&] { return substDBInto(v, lamBody1); },
       lam(type0(), app(fv("f"), {bv(1)}))},
      {"substDBInto leaves the lambda's own variable", [&] { return substDBInto(v, lamBody0); }, lamBody0},
      {"Pi: binder type at the outer depth, body one deeper",
       [&] { return substDBInto(v, pi(bv(0), bv(1))); },
       pi(v, app(fv("f"), {bv(1)}))},
      {"Let: bound and type outside, body inside",
       [&] { return substDBInto(v, E::Let({}, bv(0), binder(bv(0)), bv(1))); },
       E::Let({}, v, binder(v), liftDBIndices(Lv(1), v))},
      {"a negative index is never substituted", [&] { return substDBInto(v, bv(-1)); }, bv(-1)},
      {"substDBIntoAtLevel keeps indices below the position",
       [&] { return substDBIntoAtLevel(Ix(1), v, app(fv("g"), {bv(0), bv(1), bv(2)})); },
       app(fv("g"), {bv(0), v, bv(1)})},
      {"substDBAll with no answers changes nothing",
       [] { return substDBAll(Lv(0), [](Ix) { return std::optional<Ix>(); }, lam(bv(3), bv(4))); },
       lam(bv(3), bv(4))},
      // From depth 1, under one binder: index 4 is rebased to 4 - 1 - 1 = 2,
      // renamed to 10, and 1 + 1 added back.
      {"substDBAll rebases past the depth and the binders crossed",
       [] {
         // The other indices are kept: 0 in the binder type is below the starting depth 1, and 0
         // and 1 in the body are below depth 2, reached after crossing the binder.
         return substDBAll(
             Lv(1), [](Ix i) { return i == Ix(2) ? std::optional<Ix>(Ix(10)) : std::nullopt; },
             lam(bv(0), app(bv(0), {bv(1), bv(4)})));
       },
       lam(bv(0), app(bv(0), {bv(1), bv(12)}))},
      {"a head that becomes an application is merged",
       [&] { return substDBInto(v, app(bv(0), {bv(3)}, prov(2))); },
       app(fv("f"), {bv(0), bv(2)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), c.expected);
  }
}

TEST(DeBruijn, SubstitutionKeepsProvenanceAndSharesUnchangedNodes) {
  const E v = value();
  // The replacement keeps its own provenance; the variable's is dropped.
  EXPECT_EQ(substDBInto(v, bv(0, prov(1))).provenance(), prov(7));
  // No binder was crossed, so the value needs no lifting and its own node is returned, not a copy.
  EXPECT_TRUE(substDBInto(v, bv(0, prov(1))).sameNode(v));
  // A renamed variable keeps its provenance.
  EXPECT_EQ(substDBInto(v, bv(3, prov(1))).provenance(), prov(1));

  // Arguments keep visibility, relevance and provenance; binders their
  // display form, visibility, relevance and provenance.
  const E target = E::Lam(prov(3),
                          binder(bv(0), named("y", false), Visibility::Implicit(true), Relevance::Irrelevant, prov(4)),
                          appArgs(bv(5), {arg(bv(0), Visibility::Instance(), Relevance::Irrelevant, prov(5))}, prov(6)));
  // The binder type is outside the lambda's scope, so its 0 becomes 2. In the body, 5 is free and
  // becomes 7, while the argument's 0 is the lambda's own variable and stays.
  const E out = liftDBIndices(Lv(2), target);
  ASSERT_EQ(out.kind(), ExprKind::Lam);
  EXPECT_EQ(out.provenance(), prov(3));
  const auto& b = out.asLam()->binder;
  EXPECT_EQ(b.provenance, prov(4));
  EXPECT_EQ(b.displayForm, named("y", false));
  EXPECT_EQ(b.visibility, Visibility::Implicit(true));
  EXPECT_EQ(b.relevance, Relevance::Irrelevant);
  EXPECT_EQ(b.type, bv(2));
  const auto* body = out.asLam()->body.asApp();
  // asApp gives null for another kind of node, so this has to stop the test before the fields are
  // read.
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->fun, bv(7));
  EXPECT_EQ(body->args[0].provenance, prov(5));
  EXPECT_EQ(body->args[0].visibility, Visibility::Instance());
  EXPECT_EQ(body->args[0].relevance, Relevance::Irrelevant);
  EXPECT_EQ(body->args[0].expr, bv(0));  // bound by the lambda

  // Untouched subterms are the input's own nodes.
  const E closed = app(fv("g"), {lam(type0(), bv(0)), type0()});
  const E withFree = app(fv("h"), {closed, bv(0)});
  EXPECT_TRUE(liftDBIndices(Lv(3), closed).sameNode(closed));
  // Lifting by 0 returns the input node even though it has a free variable.
  EXPECT_TRUE(liftDBIndices(Lv(0), withFree).sameNode(withFree));
  const E lifted = liftDBIndices(Lv(1), withFree);
  EXPECT_FALSE(lifted.sameNode(withFree));
  // Only the path down to the free variable is rebuilt; the closed argument beside it is still
  // shared with the input.
  EXPECT_TRUE(lifted.asApp()->args[0].expr.sameNode(closed));
}

TEST(DeBruijn, ArgumentsAndBindersRewriteOnlyTheirExpression) {
  const A a = arg(bv(0), Visibility::Implicit(), Relevance::Irrelevant, prov(1));
  const A la = liftDBIndices(Lv(1), a);
  EXPECT_EQ(la.expr, bv(1));
  EXPECT_EQ(la.provenance, prov(1));
  EXPECT_EQ(la.visibility, Visibility::Implicit());
  const Bd b = binder(bv(0), unnamed(true), Visibility::Instance(), Relevance::Irrelevant, prov(2));
  // A binder's type does not see the variable it binds, so index 0 is replaced at the current
  // depth.
  const Bd sb = substDBInto(type0(), b);
  EXPECT_EQ(sb.type, type0());
  EXPECT_EQ(sb.displayForm, unnamed(true));
  EXPECT_EQ(sb.provenance, prov(2));
}

TEST(DeBruijn, DeepNestsDoNotExhaustTheStack) {
  // A 100,000-deep right-nested chain of applications (a long list literal)
  // with the variable at the bottom, and a 100,000-deep nest of lambdas.
  constexpr int depth = 100000;
  E chain = bv(0);
  // Under 100,000 lambdas this index is just past the outermost one, so it is free and must become
  // depth + 1. One less would be bound, and lifting would leave it alone.
  E lams = bv(depth);
  for (int k = 0; k < depth; ++k) {
    chain = app(bi(Builtin(BuiltinConstructor::Cons())), {type0(), chain});
    lams = lam(type0(), lams);
  }
  const E out = substDBInto(fv("x"), chain);
  const auto* top = out.asApp();
  ASSERT_NE(top, nullptr);
  // Walked with a loop, as recursion in the test could itself run out of stack. Argument 1 holds
  // the rest of the chain; argument 0 is the element type.
  E bottom = out;
  while (auto a = bottom.asApp()) bottom = a->args[1].expr;
  EXPECT_EQ(bottom, fv("x"));

  const E lifted = liftDBIndices(Lv(1), lams);
  E inner = lifted;
  while (auto l = inner.asLam()) inner = l->body;
  EXPECT_EQ(inner, bv(depth + 1));
  EXPECT_TRUE(liftDBIndices(Lv(1), lam(type0(), chain)).asLam() != nullptr);
}

} // namespace
