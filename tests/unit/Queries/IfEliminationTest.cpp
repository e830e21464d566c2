// If elimination: lifting conditionals out of applications and unfolding
// them into disjunctions.
#include <gtest/gtest.h>

#include "QueryFixtures.hpp"
#include "Torvane/Backend/Queries/IfElimination.hpp"
#include "Torvane/Compile/Error.hpp"

namespace {

using namespace QueryFixtures;
using namespace Torvane::Backend::Queries::IfElimination;

// Or(And(c, x), And(Not(c), y)) with plain arguments.
V unfolded(V c, V x, V y) { return orV(andV(c, x), andV(notV(c), y)); }
// A maximum holds a hidden conditional: Outcomes expects maxV(a, d) to split on a >= d, leaving a
// where that holds and d where it does not.
V maxV(V x, V y) { return vbi(BF::MaxRat(), {vex(x), vex(y)}); }

// Never released: a value must not be released after the per-thread release
// state of Rc is gone at exit.
const V& c = *new V(vbv(0));
const V& c2 = *new V(vbv(1));
const V& a = *new V(vbv(2));
const V& b = *new V(vbv(3));
const V& d = *new V(vbv(4));
const V& e = *new V(vbv(5));

TEST(IfElimination, Outcomes) {
  struct Case {
    const char* name;
    V input;
    // An empty outer optional means there was nothing to lift. A filled outer one around an empty
    // inner one means elimination gave up on the value. Otherwise the inner value is the unfolded
    // disjunction.
    std::optional<std::optional<V>> expected;
  };
  const V p = vbv(6);
  // Worked example, the conditional in a branch: in "if c then (if c2 then a else b) else d", c2
  // is lifted outermost. Where c2 holds, "if c then a else d" remains; where it does not, "if c
  // then b else d". That is why d occurs twice in the expected value.
  const std::vector<Case> cases{
      {"plain conditional", ifV(c, a, b), std::optional<V>(unfolded(c, a, b))},
      // Lifting moves the branch's conditional out of the outer one too.
      {"conditional in a branch", ifV(c, ifV(c2, a, b), d),
       std::optional<V>(unfolded(c2, unfolded(c, a, d), unfolded(c, b, d)))},
      {"conditional in the condition", ifV(ifV(a, b, c), d, e),
       std::optional<V>(unfolded(a, unfolded(b, d, e), unfolded(c, d, e)))},
      {"conditional under a comparison and an addition", order(OrderOp::Le, addV(p, ifV(c, a, b)), ratV("3")),
       std::optional<V>(unfolded(c, order(OrderOp::Le, addV(p, a), ratV("3")), order(OrderOp::Le, addV(p, b), ratV("3"))))},
      {"two arguments: the earlier one outside",
       order(OrderOp::Le, ifV(c, a, b), ifV(c2, d, e)),
       std::optional<V>(unfolded(c, unfolded(c2, order(OrderOp::Le, a, d), order(OrderOp::Le, a, e)),
                                 unfolded(c2, order(OrderOp::Le, b, d), order(OrderOp::Le, b, e))))},
      {"no conditional", order(OrderOp::Le, a, b), std::nullopt},
      {"a function value in the way", andV(order(OrderOp::Le, a, b), existsV("x", tRatV(), boolE(true))),
       std::optional<V>()},
      {"conditional in an implicit argument stays", vbi(BF::Add(AddDomain::AddRat), {vim(ifV(c, a, b)), vex(a)}),
       std::nullopt},
      {"conditional in a bound variable's argument stays", vbv(7, {vex(ifV(c, a, b))}), std::nullopt},
      // Conditionals with equal conditions are decided together: no branch
      // takes one occurrence's then-branch and the other's else-branch.
      {"one conditional twice", order(OrderOp::Le, addV(ifV(c, a, b), ifV(c, a, b)), ratV("3")),
       std::optional<V>(unfolded(c, order(OrderOp::Le, addV(a, a), ratV("3")), order(OrderOp::Le, addV(b, b), ratV("3"))))},
      {"one maximum twice", order(OrderOp::Le, addV(maxV(a, d), maxV(a, d)), ratV("3")),
       std::optional<V>(unfolded(order(OrderOp::Ge, a, d), order(OrderOp::Le, addV(a, a), ratV("3")),
                                 order(OrderOp::Le, addV(d, d), ratV("3"))))},
      {"a maximum in both branches of a conditional on its condition",
       order(OrderOp::Le, ifV(order(OrderOp::Ge, a, d), maxV(a, d), addV(maxV(a, d), b), tRatV()), ratV("3")),
       std::optional<V>(unfolded(order(OrderOp::Ge, a, d), order(OrderOp::Le, a, ratV("3")),
                                 order(OrderOp::Le, addV(d, b), ratV("3"))))},
      {"a condition decided outside", ifV(c, ifV(c, a, b), d), std::optional<V>(unfolded(c, a, d))},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(eliminateIfs(k.input), k.expected) << k.name;
    // The quick check never calls a value clean that lifting would change or refuse.
    if (holdsNoIfOrClosure(k.input)) {
      // One direction is asserted: a true answer requires that elimination finds nothing to do. A
      // false answer requires nothing, so the check may be cautious.
      EXPECT_EQ(k.expected, std::nullopt) << k.name;
    }
  }
  // A check that answered false for everything would pass the loop above, so plain arithmetic has
  // to get a true answer here.
  EXPECT_TRUE(holdsNoIfOrClosure(order(OrderOp::Le, addV(a, b), ratV("3"))));
}

// unfoldIf receives the condition as a whole argument, not just its value, and uses that argument
// in both disjuncts. The test walks the result, Or(And(c, a), And(Not(c), b)), to find the two
// places; the second lies one level deeper, under the Not.
TEST(IfElimination, UnfoldReusesTheConditionArgument) {
  VA cond{mkProvenance({3, 1}, {3, 4}), Visibility::Explicit(), Relevance::Relevant, c};
  V r = unfoldIf(cond, a, b);
  const auto& disjuncts = r.asBuiltin()->spine;
  const auto& left = disjuncts[0].expr.asBuiltin()->spine;
  const auto& right = disjuncts[1].expr.asBuiltin()->spine;
  EXPECT_EQ(left[0].provenance, cond.provenance);
  EXPECT_EQ(right[0].expr.asBuiltin()->spine[0].provenance, cond.provenance);
  EXPECT_EQ(disjuncts[0].provenance, Provenance{});
  EXPECT_TRUE(disjuncts[0].visibility.isExplicit());
  EXPECT_EQ(elimIf(a), a);
  // elimIf unfolds conditionals where they stand and leaves c2 nested under c. eliminateIfs lifts
  // first and puts c2 outermost for this same input, as the second case of Outcomes shows.
  EXPECT_EQ(elimIf(ifV(c, ifV(c2, a, b), d)), unfolded(c, unfolded(c2, a, b), d));
}

// The atoms of a property share subterms; the check answers for each atom
// from the facts its nodes keep, whichever atoms share them.
TEST(IfElimination, QuickCheckSeesThroughSharedSubterms) {
  const V shared = addV(a, b);
  const V sharedIf = addV(a, ifV(c, a, d));
  const V clean = order(OrderOp::Le, shared, ratV("3"));
  // No conditional is spelled out here, yet the maximum must make the answer false, since
  // elimination would split it.
  const V withMax = order(OrderOp::Le, addV(shared, maxV(a, d)), ratV("3"));
  const V withIf = order(OrderOp::Ge, addV(shared, ifV(c, a, d)), ratV("0"));
  EXPECT_TRUE(holdsNoIfOrClosure(clean));
  EXPECT_FALSE(holdsNoIfOrClosure(withMax));
  EXPECT_FALSE(holdsNoIfOrClosure(withIf));
  // Asked again after two atoms that also contain a + b answered false: their answers must not
  // leak into the facts kept for the shared subterm.
  EXPECT_TRUE(holdsNoIfOrClosure(clean));
  EXPECT_FALSE(holdsNoIfOrClosure(order(OrderOp::Le, sharedIf, ratV("3"))));
  EXPECT_FALSE(holdsNoIfOrClosure(order(OrderOp::Le, addV(shared, sharedIf), ratV("3"))));
}

TEST(IfElimination, TypesAreDeveloperErrors) {
  V piType = V::VPi(vbinder("x", tRatV()), tRatV());
  // The Pi sits in an implicit argument. Conditionals there are left alone, but a type there is
  // still expected to be reported.
  for (auto [input, name] : {std::pair{vbi(BF::Add(AddDomain::AddRat), {vim(piType), vex(a)}), "Pi"},
                             std::pair{vbi(BF::Add(AddDomain::AddRat), {vex(a), vex(V::VUniverse({0}))}), "Universe"}}) {
    try {
      eliminateIfs(input);
      ADD_FAILURE() << name;
    } catch (const Torvane::Compile::Error::CompileErrorException& ex) {
      const auto* dev = ex.error().get_if<Torvane::Compile::Error::DevError>();
      // ASSERT_NE leaves the test on a null pointer, before dev is dereferenced below.
      ASSERT_NE(dev, nullptr);
      EXPECT_EQ(Torvane::Prelude::layoutAsText(dev->message),
                std::string("encountered unexpected expression '") + name +
                    "' during if elimination. We should not be processing types.");
    }
  }
}

} // namespace
