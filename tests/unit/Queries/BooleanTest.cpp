// Boolean structures: the trivial-value algebra, normal forms, evaluation,
// printed, shown and JSON forms.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Torvane/Expr/Boolean.hpp"
#include "Torvane/Prelude/Json.hpp"

namespace {

using namespace Torvane::Expr::Boolean;
using Torvane::Prelude::Json;
using Torvane::Prelude::layoutAsText;
using Torvane::Prelude::Shown;

using MT = MaybeTrivial<int>;
using BE = BooleanExpr<int>;

BE q(int a) { return BE::Query(a); }
// Both operands come in by value and are moved on, so a loop can hand over its growing tree with
// std::move instead of copying it at each level.
BE conj(BE l, BE r) { return BE::Conjunct(std::move(l), std::move(r)); }
BE disj(BE l, BE r) { return BE::Disjunct(std::move(l), std::move(r)); }

// Reads the payload, so the argument must be a non-trivial form. The outer list holds the
// disjuncts and each inner list the atoms of one conjunction, in stored order: (1 or 2) and 3
// reads as {{1, 3}, {2, 3}}.
std::vector<std::vector<int>> dnfLists(const MaybeTrivial<DNF<int>>& m) {
  std::vector<std::vector<int>> out;
  for (const auto& c : m.payload().unDisjunctAll) out.push_back(c.unConjunctAll);
  return out;
}

// Shared by `plus` and the test below, and not reset automatically: whoever wants a count must
// zero it first.
int combineCalls = 0;
// Not commutative on purpose of the checks: 1 and 2 give 12 while 2 and 1 would give 21, so
// swapped operands show up in the result.
int plus(int a, int b) {
  ++combineCalls;
  return a * 10 + b;
}

TEST(BooleanTrivial, AndOrTable) {
  struct Case {
    MT left, right, andResult, orResult;
  };
  // The payloads 1 and 2 differ so that a result also tells which operand it came from.
  const MT t = MT::Trivial(true), f = MT::Trivial(false), x = MT::NonTrivial(1), y = MT::NonTrivial(2);
  // The first two lines of rows mix in trivial values: false absorbs under "and" and is neutral
  // under "or", true the reverse, and a neutral operand leaves the other one as it was. The last
  // row is the one where both payloads survive and `plus` must join them, left before right, into
  // 12 for both connectives.
  const std::vector<Case> cases{
      {f, x, f, x}, {x, f, f, x}, {t, x, x, t}, {x, t, x, t},
      {f, t, f, t}, {t, f, f, t}, {t, t, t, t},  {f, f, f, f},
      {x, y, MT::NonTrivial(12), MT::NonTrivial(12)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(andTrivial(plus, c.left, c.right), c.andResult);
    EXPECT_EQ(orTrivial(plus, c.left, c.right), c.orResult);
  }
  // The last row of the table has already run `plus`, so the counter has to go back to zero before
  // the next two calls are measured.
  combineCalls = 0;
  // True is neutral for "and", as false is for "or" on the next line, so x is passed through and
  // the combining function has nothing to join.
  andTrivial(plus, t, x);
  orTrivial(plus, f, x);
  EXPECT_EQ(combineCalls, 0);
  EXPECT_TRUE(isNonTrivial(x));
  // Alternative 0 carries the truth value and alternative 1 the payload, so the indexes here fix
  // the order of the two sides.
  EXPECT_EQ(std::get<0>(maybeTrivialToEither(t)), true);
  EXPECT_EQ(std::get<1>(maybeTrivialToEither(y)), 2);
}

TEST(BooleanDNF, CrossProductAndSum) {
  // The left operand's choice varies slowest: 1 is paired with 3 and 4 before 2 is. Callers that
  // index into the disjuncts depend on this order.
  EXPECT_EQ(dnfLists(exprToDNF(conj(disj(q(1), q(2)), disj(q(3), q(4))))),
            (std::vector<std::vector<int>>{{1, 3}, {1, 4}, {2, 3}, {2, 4}}));
  // Equal disjuncts are not merged, and on the next line equal atoms within a conjunction are not
  // either. The form is a list, not a set, which keeps its size predictable from the tree alone.
  EXPECT_EQ(dnfLists(exprToDNF(disj(q(1), q(1)))), (std::vector<std::vector<int>>{{1}, {1}}));
  EXPECT_EQ(dnfLists(exprToDNF(conj(q(1), q(1)))), (std::vector<std::vector<int>>{{1, 1}}));
  // Trivially true is the neutral element of `andDNF`, so the singleton comes back unchanged; in
  // `orDNF` on the next line it absorbs the other operand, even from the right.
  EXPECT_EQ(andDNF(MaybeTrivial<DNF<int>>::Trivial(true), singletonDNF(5)), singletonDNF(5));
  EXPECT_EQ(orDNF(singletonDNF(5), MaybeTrivial<DNF<int>>::Trivial(true)), MaybeTrivial<DNF<int>>::Trivial(true));
}

// The count of conjunctions agrees with the normal form, and a conjunction
// of 64 two-way choices saturates instead of wrapping round to 0.
TEST(BooleanDNF, SizeWithoutBuilding) {
  // Disjunction adds counts and conjunction multiplies them. The four trees give 1, 2 * 2 = 4, 1 +
  // 1 = 2, and for the last (1 + 1 * 2) * (1 + 1 + 1) = 9.
  const std::vector<BE> cases{q(1), conj(disj(q(1), q(2)), disj(q(3), q(4))), disj(q(1), q(1)),
                              conj(disj(q(1), conj(q(2), disj(q(3), q(4)))), disj(q(5), disj(q(6), q(7))))};
  for (const BE& e : cases) EXPECT_EQ(dnfSize(e), dnfLists(exprToDNF(e)).size());
  // One two-way choice to start with; the loop adds 62 more, making 63 in all and a count of 2 to
  // the power 63, the largest power of two that fits in 64 bits.
  BE choices = disj(q(0), q(1));
  for (int i = 1; i < 63; ++i) choices = conj(disj(q(0), q(1)), choices);
  EXPECT_EQ(dnfSize(choices), std::uint64_t{1} << 63);
  // One more choice doubles the count to 2 to the power 64, which does not fit, so the result is
  // the largest 64-bit value. Building this form with `exprToDNF` would be out of the question,
  // hence the count alone.
  EXPECT_EQ(dnfSize(conj(disj(q(0), q(1)), choices)), ~std::uint64_t{0});
  // The sum has to saturate as well: the left side is already at the maximum, and adding the 2 to
  // the power 63 of the right side would otherwise wrap to a smaller number.
  EXPECT_EQ(dnfSize(disj(conj(disj(q(0), q(1)), choices), choices)), ~std::uint64_t{0});
}

// A long chain of conjuncts above a disjunction (the bounds of every pixel
// before a choice of output): each conjunction comes out whole and in order,
// and the deep intermediate structure is released without deep recursion.
TEST(BooleanDNF, LongChainAboveADisjunction) {
  BE e = disj(q(-1), q(-2));
  // Counting down wraps each new atom around the outside, so q(0) ends up outermost and the
  // disjunction sits at the bottom, 100000 conjunctions deep.
  for (int i = 99999; i >= 0; --i) e = conj(q(i), e);
  const std::vector<std::vector<int>> cs = dnfLists(exprToDNF(e));
  // The fatal form of the check is needed because the loop indexes both conjunctions; the size
  // check inside the loop guards the fixed indexes in the same way.
  ASSERT_EQ(cs.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    ASSERT_EQ(cs[k].size(), 100001u);
    EXPECT_EQ(cs[k][0], 0);
    EXPECT_EQ(cs[k][99999], 99999);
    // The atom taken from the disjunction comes last, after the 100000 of the chain: -1 for k = 0
    // and -2 for k = 1.
    EXPECT_EQ(cs[k].back(), -1 - static_cast<int>(k));
  }
}

// The normal form read off the laid-out tree agrees with the one built
// operand by operand (`andDNF`, `orDNF`) on trees of every shape up to
// six leaves, with chains of conjuncts on either side of the disjunctions;
// the positions version numbers the leaves left to right.
TEST(BooleanDNF, AgreesWithTheCrossProductOnEveryShape) {
  // Every tree with n leaves numbered from `first`, both connectives.
  std::function<std::vector<BE>(int, int)> shapes = [&](int first, int n) {
    // A single leaf ends the recursion, and it takes the number `first`.
    if (n == 1) return std::vector<BE>{q(first)};
    std::vector<BE> out;
    // The root splits the leaves into k on the left and n - k on the right, both at least 1. The
    // right subtree is numbered from first + k, so the numbers run on from left to right without
    // gaps or repeats.
    for (int k = 1; k < n; ++k)
      for (const BE& l : shapes(first, k))
        for (const BE& r : shapes(first + k, n - k)) {
          // Each pair of subtrees serves twice, once under each connective, which is where the
          // factor of two per inner node comes from.
          out.push_back(conj(l, r));
          out.push_back(disj(l, r));
        }
    return out;
  };
  // Counted so that a generator yielding too few trees cannot let the test pass by checking
  // little.
  std::size_t checked = 0;
  for (int n = 1; n <= 6; ++n)
    for (const BE& e : shapes(0, n)) {
      // The reference is built bottom-up: the fold turns each leaf into a singleton and joins the
      // operands' finished forms at each inner node, independently of how `exprToDNF` goes about
      // it.
      const auto reference = foldBooleanExpr<MaybeTrivial<DNF<int>>>(
          e, [](int a) { return singletonDNF(a); }, [](const auto& l, const auto& r) { return andDNF(l, r); },
          [](const auto& l, const auto& r) { return orDNF(l, r); });
      ASSERT_EQ(exprToDNF(e), reference);
      const DNF<std::size_t> positions = exprToDNFPositions(e);
      // Must hold before the loops below use the disjunct indexes of one form on the other.
      ASSERT_EQ(positions.unDisjunctAll.size(), reference.payload().unDisjunctAll.size());
      // The leaves are numbered from 0 in left-to-right order, so a leaf's position equals its
      // atom and the two forms can be compared entry by entry after the cast.
      for (std::size_t c = 0; c < positions.unDisjunctAll.size(); ++c)
        for (std::size_t k = 0; k < positions.unDisjunctAll[c].unConjunctAll.size(); ++k)
          ASSERT_EQ(static_cast<int>(positions.unDisjunctAll[c].unConjunctAll[k]),
                    reference.payload().unDisjunctAll[c].unConjunctAll[k]);
      ++checked;
    }
  // For n leaves there are as many bracketings as the Catalan number of n - 1, times two
  // connectives for each of the n - 1 inner nodes. For n = 4 that is 5 * 8 = 40, and for n = 6 it
  // is 42 * 32 = 1344.
  EXPECT_EQ(checked, 1u + 2u + 8u + 40u + 224u + 1344u);
}

TEST(BooleanEliminate, TrivialMembersAndAtoms) {
  using D = DisjunctAll<MT>;
  using C = ConjunctAll<MT>;
  const MT t = MT::Trivial(true), f = MT::Trivial(false), x = MT::NonTrivial(1), y = MT::NonTrivial(2);
  // One true member decides the whole disjunction, whatever the non-trivial members are.
  EXPECT_EQ(eliminateTrivialDisjunctions(D({x, t})), MaybeTrivial<DisjunctAll<int>>::Trivial(true));
  // With all members false nothing is left over. An empty `DisjunctAll` cannot be built, so the
  // answer has to be the trivial value false.
  EXPECT_EQ(eliminateTrivialDisjunctions(D({f, f})), MaybeTrivial<DisjunctAll<int>>::Trivial(false));
  // False members drop out and the survivors keep their order, now as plain payloads without the
  // `MaybeTrivial` wrapper.
  EXPECT_EQ(eliminateTrivialDisjunctions(D({f, x, y})),
            MaybeTrivial<DisjunctAll<int>>::NonTrivial(DisjunctAll<int>({1, 2})));
  EXPECT_EQ(eliminateTrivialConjunctions(C({t})), MaybeTrivial<ConjunctAll<int>>::Trivial(true));
  EXPECT_EQ(eliminateTrivialConjunctions(C({x, f})), MaybeTrivial<ConjunctAll<int>>::Trivial(false));

  using BM = BooleanExpr<MT>;
  EXPECT_EQ(eliminateTrivialAtoms(BM::Query(f)), MaybeTrivial<BE>::Trivial(false));
  // The true operand goes away together with its connective: the result is the bare leaf 1, not a
  // conjunction with one side.
  EXPECT_EQ(eliminateTrivialAtoms(BM::Conjunct(BM::Query(t), BM::Query(x))), MaybeTrivial<BE>::NonTrivial(q(1)));
  // Simplification works from the inside out: y and true becomes 2, and only then is it joined
  // with x, so the outer disjunction survives with a simpler right side.
  EXPECT_EQ(eliminateTrivialAtoms(BM::Disjunct(BM::Query(x), BM::Conjunct(BM::Query(y), BM::Query(t)))),
            MaybeTrivial<BE>::NonTrivial(disj(q(1), q(2))));
}

TEST(BooleanEvaluate, ShortCircuitsLeftToRight) {
  // Records each atom the predicate is asked about, which makes skipped atoms visible; it is
  // cleared between the evaluations.
  std::vector<int> seen;
  auto pred = [&](int a) {
    seen.push_back(a);
    // Odd atoms hold and even ones do not.
    return a % 2 == 1;
  };
  EXPECT_TRUE(evaluate(pred, disj(q(1), q(2))));
  EXPECT_EQ(seen, std::vector<int>{1});
  seen.clear();
  // 1 holds, so the right side is entered; 2 fails and settles both conjunctions, so 3 is not
  // asked about.
  EXPECT_FALSE(evaluate(pred, conj(q(1), conj(q(2), q(3)))));
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  seen.clear();
  // 2 fails, so the disjunction must try 3; that holds, and the conjunction still needs 5.
  EXPECT_TRUE(evaluate(pred, conj(disj(q(2), q(3)), q(5))));
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 5}));
}

// A rewrite rebuilds only the path to a rewritten atom: every subtree
// whose atoms all stay is the same node, and f sees the atoms left to right.
TEST(BooleanRewrite, SharesEverySubtreeWhoseAtomsStay) {
  const BE left = conj(q(1), q(2)), right = disj(q(3), conj(q(4), q(5)));
  const BE e = conj(left, right);
  std::vector<int> seen;
  // An empty optional means "keep this atom", which is different from returning an equal value: it
  // is what lets the rewrite reuse the existing node.
  auto bumpFour = [&](int a) -> std::optional<int> {
    seen.push_back(a);
    return a == 4 ? std::optional<int>(40) : std::nullopt;
  };
  const BE r = rewriteBooleanExpr(e, bumpFour);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(r, conj(left, disj(q(3), conj(q(40), q(5)))));
  // Compares nodes rather than trees, since two separately built equal trees would pass an
  // ordinary equality check. The left half has no 4 in it and must be shared.
  EXPECT_EQ(r.left().node(), left.node());
  // The path to atom 4 runs through the root and its right side, so those nodes are new, while the
  // siblings hanging off the path, 3 and 5, are checked to be the old ones.
  EXPECT_NE(r.right().node(), right.node());
  EXPECT_EQ(r.right().left().node(), right.left().node());
  EXPECT_EQ(r.right().right().right().node(), right.right().right().node());
  // Nothing rewritten: the tree itself.
  EXPECT_EQ(rewriteBooleanExpr(e, [](int) { return std::optional<int>(); }).node(), e.node());
  // The root itself may be the rewritten atom.
  EXPECT_EQ(rewriteBooleanExpr(q(7), [](int a) { return std::optional<int>(a + 1); }), q(8));
}

TEST(BooleanSmallOps, FlattenZipPrependConcat) {
  // Atom 1 occurs twice, so that flattening and counting show they work on occurrences, not on
  // distinct atoms.
  BE e = conj(q(1), disj(q(2), q(1)));
  EXPECT_EQ(flatten(e), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(length(e), 3u);
  EXPECT_EQ(mapBooleanExpr(e, [](int a) { return a + 1; }), conj(q(2), disj(q(3), q(2))));
  auto z = zipDisjuncts(DisjunctAll<int>({1, 2, 3}), DisjunctAll<int>({4, 5}));
  // Zipping stops at the shorter list: 3 of the first list has no partner and is dropped.
  EXPECT_EQ(z.unDisjunctAll.size(), 2u);
  EXPECT_EQ(z.unDisjunctAll[1], std::make_pair(2, 5));
  // An empty prefix is allowed here because these are plain vectors, without the non-empty rule of
  // `ConjunctAll`.
  EXPECT_EQ(prependConjunctions<int>({}, {7, 8}), (std::vector<int>{7, 8}));
  EXPECT_EQ(prependConjunctions<int>({1}, {7}), (std::vector<int>{1, 7}));
  using BB = BooleanExpr<BE>;
  // The atoms are themselves expressions; each one is put in place of its leaf, so the outer
  // disjunction ends up directly above the inner conjunction.
  EXPECT_EQ(concatBooleanExpr(BB::Disjunct(BB::Query(conj(q(1), q(2))), BB::Query(q(3)))),
            disj(conj(q(1), q(2)), q(3)));
  EXPECT_EQ(concatConjuncts<int>({ConjunctAll<int>({1}), ConjunctAll<int>({2, 3})}).unConjunctAll,
            (std::vector<int>{1, 2, 3}));
  // The constructor enforces that there is at least one member, so code holding a `DisjunctAll`
  // may rely on a first element.
  EXPECT_THROW(DisjunctAll<int>({}), Torvane::Prelude::DeveloperError);
}

TEST(BooleanPrinted, Forms) {
  auto leaf = [](int a) { return Torvane::Prelude::pretty(std::to_string(a)); };
  EXPECT_EQ(layoutAsText(prettyBoolExpr(leaf, q(1))), "1");
  // Operands stand one per line, two spaces deeper than their connective, so nesting is carried by
  // the indentation alone.
  EXPECT_EQ(layoutAsText(prettyBoolExpr(leaf, conj(q(1), disj(q(2), q(3))))), "And\n  1\n  Or\n    2\n    3");
  EXPECT_EQ(layoutAsText(prettyConjunctAll(leaf, ConjunctAll<int>({1, 2}))), "And[1, 2]");
  EXPECT_EQ(layoutAsText(prettyDisjunctAll(leaf, DisjunctAll<int>({3}))), "Or[3]");
  EXPECT_EQ(layoutAsText(prettyMaybeTrivial(leaf, MT::Trivial(true))), "TriviallyTrue");
  EXPECT_EQ(layoutAsText(prettyMaybeTrivial(leaf, MT::Trivial(false))), "TriviallyFalse");
  // A non-trivial value prints as its payload, with no marker around it.
  EXPECT_EQ(layoutAsText(prettyMaybeTrivial(leaf, MT::NonTrivial(4))), "4");
}

TEST(BooleanShown, ConstructorSyntax) {
  auto showI = [](int a) { return Torvane::Prelude::showInt(a); };
  auto showE = [&](const BE& e) { return showBooleanExpr(showI, e); };
  EXPECT_EQ(showE(conj(q(1), disj(q(2), q(3)))).str(), "Conjunct (Query 1) (Disjunct (Query 2) (Query 3))");
  // `inArgument` is the form for use inside another constructor, so an application gets outer
  // parentheses that `str` leaves off.
  EXPECT_EQ(showE(conj(q(1), disj(q(2), q(3)))).inArgument(), "(Conjunct (Query 1) (Disjunct (Query 2) (Query 3)))");
  EXPECT_EQ(showMaybeTrivial(showE, MaybeTrivial<BE>::NonTrivial(q(1))).str(), "NonTrivial (Query 1)");
  EXPECT_EQ(showMaybeTrivial(showE, MaybeTrivial<BE>::NonTrivial(q(1))).inArgument(), "(NonTrivial (Query 1))");
  EXPECT_EQ(showMaybeTrivial(showE, MaybeTrivial<BE>::Trivial(true)).str(), "Trivial True");
  // Inside the braces the members are shown without parentheses, and the first member is set apart
  // from the list of the rest by :|, so a single member is followed by an empty list, as the next
  // check shows.
  EXPECT_EQ(showDisjunctAll(showE, DisjunctAll<BE>({q(1), q(2)})).str(),
            "DisjunctAll {unDisjunctAll = Query 1 :| [Query 2]}");
  EXPECT_EQ(showDisjunctAll(showE, DisjunctAll<BE>({q(1)})).inArgument(),
            "(DisjunctAll {unDisjunctAll = Query 1 :| []})");
  EXPECT_EQ(showConjunctAll(showI, ConjunctAll<int>({-1, 2})).str(), "ConjunctAll {unConjunctAll = -1 :| [2]}");
}

// JSON --------------------------------------------------------------------

Json encodeInt(int a) { return Json::integer(static_cast<std::int64_t>(a)); }
// The path is part of the decoder's signature but goes unused: the failures expected further down
// still carry the full location of the leaf.
int decodeInt(const Json& j, const JsonPath&) { return static_cast<int>(j.asInt64()); }


// Hands the path of the outer decoder on to the inner one, so a failure inside the contents is
// located from the root of the text.
MaybeTrivial<BE> decodeMTB(const std::string& text) {
  return decodeMaybeTrivial<BE>(
      [](const Json& j, const JsonPath& p) { return decodeBooleanExpr<int>(decodeInt, j, p); },
      Torvane::Prelude::parseJson(text));
}

// Catches located JSON failures and nothing else; a different exception escapes and fails the
// calling test. The fixed text for success matches none of the expected messages.
std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const JsonLocatedError& e) {
    return e.what();
  }
  return "no failure";
}

TEST(BooleanJson, WorkedExample) {
  auto encodeE = [](const BE& e) { return encodeBooleanExpr(encodeInt, e); };
  MaybeTrivial<BE> v = MaybeTrivial<BE>::NonTrivial(disj(q(1), conj(q(2), q(3))));
  Json j = encodeMaybeTrivial(encodeE, v);
  // Objects keep their members in order, and the tag is written first.
  EXPECT_EQ(j.asObject()[0].first, "tag");
  // Both sides go through the same printer, so the check covers member order but not the spacing
  // of the literal.
  EXPECT_EQ(Torvane::Prelude::encodePrettyJson(j),
            Torvane::Prelude::encodePrettyJson(Torvane::Prelude::parseJson(
                R"({"tag": "NonTrivial", "contents": {"tag": "Disjunct", "contents": [{"tag": "Query", "contents": 1}, )"
                R"({"tag": "Conjunct", "contents": [{"tag": "Query", "contents": 2}, {"tag": "Query", "contents": 3}]}]}})")));
  EXPECT_EQ(decodeMTB(Torvane::Prelude::encodePrettyJson(j)), v);
  // A trivial value has no payload, so the encoder passed in must stay uncalled; the placeholder
  // it would return would otherwise pass unnoticed.
  int encoderCalls = 0;
  Json t = encodeMaybeTrivial([&](const BE&) { ++encoderCalls; return Json(); }, MaybeTrivial<BE>::Trivial(false));
  EXPECT_EQ(Torvane::Prelude::encodePrettyJson(t), "{\n  \"tag\": \"Trivial\",\n  \"contents\": false\n}");
  EXPECT_EQ(encoderCalls, 0);
  EXPECT_EQ(Torvane::Prelude::encodePrettyJson(encodeDisjunctAll(encodeInt, DisjunctAll<int>({4, 5}))),
            "{\n  \"unDisjunctAll\": [\n    4,\n    5\n  ]\n}");
}

TEST(BooleanJson, MemberOrderAndExtraMembers) {
  // Reading does not depend on the order used for writing: the tag is found even when it comes
  // second.
  EXPECT_EQ(decodeMTB(R"({"contents": false, "tag": "Trivial"})"), MaybeTrivial<BE>::Trivial(false));
  EXPECT_EQ(decodeMTB(R"({"tag": "NonTrivial", "contents": {"tag": "Query", "contents": 1, "other": 0}})"),
            MaybeTrivial<BE>::NonTrivial(q(1)));
  auto dis = decodeDisjunctAll<int>(decodeInt, Torvane::Prelude::parseJson(R"({"unDisjunctAll": [4], "x": 1})"));
  EXPECT_EQ(dis.unDisjunctAll, std::vector<int>{4});
}

TEST(BooleanJson, DecodingFailures) {
  // These prefixes are chained in the messages: each enclosing decoder puts its own in front of
  // the inner reason, while the location names the innermost point of failure. A bad second
  // operand thus reads "MaybeTrivial(NonTrivial) failed, BooleanExpr(Conjunct) failed,
  // BooleanExpr(Query) failed" at $.contents.contents[1].contents.
  const std::string mt = "parsing Torvane.Expr.Boolean.MaybeTrivial";
  const std::string be = "parsing Torvane.Expr.Boolean.BooleanExpr";
  struct Case {
    std::string text, expected;
  };
  const std::vector<Case> cases{
      {R"({"tag": "Trivial", "contents": "true"})",
       "Error in $.contents: " + mt + "(Trivial) failed, expected Bool, but encountered String"},
      {R"({"tag": "Trivial", "contents": 1})",
       "Error in $.contents: " + mt + "(Trivial) failed, expected Bool, but encountered Number"},
      {R"({"tag": "Trivial"})", "Error in $: " + mt + "(Trivial) failed, key \"contents\" not found"},
      {R"({"contents": true})", "Error in $: " + mt + " failed, key \"tag\" not found"},
      {R"({"tag": "trivial", "contents": true})",
       "Error in $.tag: " + mt +
           " failed, expected tag field to be one of [Trivial, NonTrivial], but found tag \"trivial\""},
      {R"({"tag": 1, "contents": true})", "Error in $.tag: " + mt + " failed, expected String, but encountered Number"},
      {R"([1])", "Error in $: " + mt + " failed, expected Object, but encountered Array"},
      {R"({"tag": "NonTrivial", "contents": {"tag": "Conjunct", "contents": [{"tag": "Query", "contents": 1}]}})",
       "Error in $.contents.contents: " + mt + "(NonTrivial) failed, " + be +
           "(Conjunct) failed, expected Array of length 2, but encountered Array of length 1"},
      {R"({"tag": "NonTrivial", "contents": {"tag": "Disjunct", "contents": [1, 2, 3]}})",
       "Error in $.contents.contents: " + mt + "(NonTrivial) failed, " + be +
           "(Disjunct) failed, expected Array of length 2, but encountered Array of length 3"},
      {R"({"tag": "NonTrivial", "contents": {"tag": "Conjunct", "contents": {}}})",
       "Error in $.contents.contents: " + mt + "(NonTrivial) failed, " + be +
           "(Conjunct) failed, expected Array, but encountered Object"},
      {R"({"tag": "NonTrivial", "contents": {"tag": "Conjunct", "contents": [{"tag": "Query", "contents": 1}, )"
       R"({"tag": "Query", "contents": "x"}]}})",
       "Error in $.contents.contents[1].contents: " + mt + "(NonTrivial) failed, " + be + "(Conjunct) failed, " + be +
           "(Query) failed, parsing Number failed, expected Number, but encountered String"},
      {R"({"tag": "NonTrivial", "contents": {"tag": "Query", "contents": [1]}})",
       "Error in $.contents.contents: " + mt + "(NonTrivial) failed, " + be +
           "(Query) failed, parsing Number failed, expected Number, but encountered Array"},
  };
  for (const Case& c : cases) EXPECT_EQ(failureOf([&] { decodeMTB(c.text); }), c.expected) << c.text;

  const std::string da = "parsing Torvane.Expr.Boolean.DisjunctAll(DisjunctAll)";
  auto decodeD = [](const std::string& text) {
    decodeDisjunctAll<int>(decodeInt, Torvane::Prelude::parseJson(text));
  };
  // The empty list is refused while decoding, with a location, instead of reaching the
  // constructor, which throws a different error.
  EXPECT_EQ(failureOf([&] { decodeD(R"({"unDisjunctAll": []})"); }),
            "Error in $.unDisjunctAll: " + da + " failed, parsing NonEmpty failed, unexpected empty list");
  EXPECT_EQ(failureOf([&] { decodeD("[4]"); }), "Error in $: " + da + " failed, expected Object, but encountered Array");
  EXPECT_EQ(failureOf([&] { decodeD("{}"); }), "Error in $: " + da + " failed, key \"unDisjunctAll\" not found");
}

// A left-nested chain as deep as a long dataset conjunction writes, reads
// back and is walked without exhausting the stack.
TEST(BooleanJson, DeepChainRoundTrips) {
  BE e = q(0);
  // Each step puts the old tree on the left, so atom 0 lies deepest, yet flattening must still
  // return it first and atom 1 second.
  for (int i = 1; i < 20000; ++i) e = conj(std::move(e), q(i));
  Json j = encodeBooleanExpr(encodeInt, e);
  BE back = decodeBooleanExpr<int>(decodeInt, j);
  EXPECT_EQ(back, e);
  EXPECT_EQ(flatten(back).size(), 20000u);
  EXPECT_EQ(flatten(back)[1], 1);
  // A predicate that always holds gives the conjunction no reason to stop early, so the whole
  // chain is walked.
  EXPECT_TRUE(evaluate([](int) { return true; }, back));
  EXPECT_EQ(length(mapBooleanExpr(back, [](int a) { return a; })), 20000u);
}

// A hand-edited plan nested past the limit is a decoding failure.
TEST(BooleanJson, NestingPastTheLimitIsRefused) {
  // Built bottom-up in memory (the reader of texts is not what is tested).
  auto tagged = [](const char* tag, Json contents) {
    return Json::object({{"tag", Json::string(tag)}, {"contents", std::move(contents)}});
  };
  Json j = tagged("Query", Json::integer(std::int64_t{0}));
  // One level more than the limit, each wrapped around the first operand, so the decoder has to
  // follow the nesting down to meet it.
  for (std::size_t i = 0; i < maxBooleanJsonDepth + 1; ++i)
    j = tagged("Disjunct", Json::array({std::move(j), tagged("Query", Json::integer(std::int64_t{1}))}));
  try {
    decodeBooleanExpr<int>(decodeInt, j);
    FAIL() << "decoded";
  } catch (const JsonLocatedError& f) {
    // `reason` leaves out the location that opens the text of `what`, which here would list a step
    // for each level.
    EXPECT_EQ(f.reason(), "parsing Torvane.Expr.Boolean.BooleanExpr failed, nested deeper than 100000 levels");
  }
}

} // namespace

#include "Torvane/Backend/Queries/Variable.hpp"

namespace {

// Readers that locate failures relative to their input compose: the
// failure keeps its inner location below the member's.
TEST(BooleanJson, RelativeLeafReadersKeepTheirLocation) {
  using Torvane::Backend::Queries::Variable::userVariableFromJson;
  // Takes no path, unlike `decodeInt`, so its failures can only be located relative to the value
  // it was given.
  auto read = [](const Json& j) { return userVariableFromJson(j); };
  std::string text;
  try {
    // The name is a number where a string is wanted, so the failure arises inside the first
    // member.
    decodeDisjunctAll<Torvane::Backend::Queries::Variable::UserVariable>(
        read, Torvane::Prelude::parseJson(R"({"unDisjunctAll": [{"userVarName": 1}]})"));
  } catch (const JsonLocatedError& f) {
    text = f.what();
  }
  // Searching backwards from position 0 can only match at the start, so this is a prefix check. If
  // nothing was thrown the text is empty and the check fails.
  EXPECT_EQ(text.rfind("Error in $.unDisjunctAll[0]", 0), 0u) << text;
  EXPECT_NE(text.find(": parsing Torvane.Expr.Boolean.DisjunctAll(DisjunctAll) failed, parsing "), std::string::npos)
      << text;
}

} // namespace
