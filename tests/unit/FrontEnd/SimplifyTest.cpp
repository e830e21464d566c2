// Display simplifications: removing inserted arguments and shortening long
// vector literals.
#include <gtest/gtest.h>

#include "Fixtures.hpp"
#include "Torvane/Compile/Simplify.hpp"

namespace {

using namespace FrontEndTest;
using Compile::Simplify::shortenVec;
using Compile::Simplify::uninsert;
using Syntax::BuiltinConstructor;
using V = Syntax::Visibility;

// vecOf puts pa on the application and pb on the LVec head, so a check can tell which of the two a
// placeholder inherits.
const Provenance pa = prov(1, 1, 30);
const Provenance pb = prov(1, 2, 2);

IxExpr lit(std::int64_t n) { return IxExpr::Builtin(Provenance{}, Builtin(BuiltinConstructor::LNat(n))); }

// The elements are the literals 0 to n-1, so a kept argument's value tells which position it came
// from. With withElementType an inserted implicit Nat comes first: the application then has n + 1
// arguments while LVec still holds n.
IxExpr vecOf(std::size_t n, bool withElementType = false) {
  std::vector<IxArg> args;
  if (withElementType) args.push_back(arg(builtinType(BuiltinType::Nat), V::Implicit(true)));
  for (std::size_t k = 0; k < n; ++k) args.push_back(arg(lit(static_cast<std::int64_t>(k))));
  return IxExpr::App(pa, IxExpr::Builtin(pb, Builtin(BuiltinConstructor::LVec(static_cast<std::int64_t>(n)))), args);
}

TEST(ShortenVec, SixArgumentsOrMoreAreShortened) {
  // Five arguments is the longest list left alone; six is the first to be cut down to first
  // argument, placeholder and last argument.
  EXPECT_EQ(shortenVec(vecOf(5)), vecOf(5));
  const IxExpr six = shortenVec(vecOf(6));
  const auto* a = six.asApp();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->args.size(), 3u);
  EXPECT_EQ(a->args[0].expr, lit(0));
  // The placeholder's number is the argument count minus the two that are kept: 6 - 2 = 4 here,
  // and 100 - 2 = 98 below. It takes the provenance of the LVec head, on both the argument and its
  // expression.
  EXPECT_EQ(a->args[1].expr, freeVar("<4 more>", Module::StdLib));
  EXPECT_EQ(a->args[1].provenance, pb);
  EXPECT_EQ(a->args[1].expr.provenance(), pb);
  EXPECT_EQ(a->args[1].visibility, V::Explicit());
  EXPECT_EQ(a->args[2].expr, lit(5));
  EXPECT_EQ(shortenVec(vecOf(100)).asApp()->args[1].expr, freeVar("<98 more>", Module::StdLib));
  // A checked literal of five elements carries its element type first.
  const IxExpr checked = shortenVec(vecOf(5, true));
  // The limit counts arguments, not elements: five elements plus the type make six. The type is
  // the first one kept, so "<4 more>" stands for the literals 0 to 3 and the last element, 4,
  // survives.
  EXPECT_EQ(checked.asApp()->args[0].expr, builtinType(BuiltinType::Nat));
  EXPECT_EQ(checked.asApp()->args[1].expr, freeVar("<4 more>", Module::StdLib));
  EXPECT_EQ(checked.asApp()->args[2].expr, lit(4));
}

TEST(ShortenVec, NestedLiteralsInKeptArgumentsAreShortened) {
  IxExpr outer = IxExpr::App(pa, IxExpr::Builtin(pb, Builtin(BuiltinConstructor::LVec(6))),
                             {arg(vecOf(7)), arg(lit(1)), arg(lit(2)), arg(lit(3)), arg(lit(4)), arg(vecOf(8))});
  const IxExpr s = shortenVec(outer);
  // Both ends hold a literal that is itself too long, so shortening has to go into the kept
  // arguments as well: seven become three, and eight leave 8 - 2 = 6 hidden.
  EXPECT_EQ(s.asApp()->args[0].expr.asApp()->args.size(), 3u);
  EXPECT_EQ(s.asApp()->args[2].expr.asApp()->args[1].expr, freeVar("<6 more>", Module::StdLib));
}

TEST(Uninsert, InsertedArgumentsAndCoercionsDisappear) {
  const IxExpr f = freeVar("f");
  // All arguments inserted: the function alone.
  EXPECT_EQ(uninsert(app(f, {arg(var(0), V::Implicit(true)), arg(var(1), V::Instance(true))})), f);
  // Arguments written by the user stay.
  const IxExpr written = app(f, {arg(var(0), V::Implicit()), arg(var(1), V::Instance()), arg(var(2))});
  // Implicit() and Instance() without true mark arguments that were written out, so visibility
  // alone is no ground for removal; the inserted flag is.
  EXPECT_EQ(uninsert(written), written);
  // A literal coercion applied to inserted arguments and a literal.
  const IxExpr fromNat = IxExpr::Builtin(Provenance{}, Builtin(Syntax::TypeClassOp::FromNatTC()));
  EXPECT_EQ(uninsert(app(fromNat, {arg(builtinType(BuiltinType::Rat), V::Implicit(true)), arg(var(3), V::Instance(true)),
                                   arg(lit(7))})),
            lit(7));
  const IxExpr fromRat = IxExpr::Builtin(Provenance{}, Builtin(Syntax::BuiltinFunction::FromRat(Syntax::FromRatDomain::FromRatToRat)));
  // No argument is inserted here, yet the head still goes: a coercion left with a single argument
  // is replaced by that argument.
  EXPECT_EQ(uninsert(app(fromRat, {arg(lit(2))})), lit(2));
}

TEST(Uninsert, InnerApplicationsMergeUnderTheOuterProvenance) {
  const IxExpr inner = IxExpr::App(prov(2, 1, 5), freeVar("g"), {arg(var(0)), arg(var(1), V::Implicit(true))});
  const IxExpr outer = IxExpr::App(prov(3, 1, 9), inner, {arg(var(2), V::Instance(true)), arg(var(3))});
  const IxExpr u = uninsert(outer);
  // The inner arguments come before the outer ones, and inserted ones are dropped at both levels:
  // 0, {1} and then {2}, 3 leave 0, 3. Expression equality does not look at provenance, which is
  // why the next check compares it separately.
  EXPECT_EQ(u, app(freeVar("g"), {arg(var(0)), arg(var(3))}));
  EXPECT_EQ(u.provenance(), prov(3, 1, 9));
}

TEST(Uninsert, BindersAreKeptAndOnlyTheirTypesSimplified) {
  const IxExpr t = app(freeVar("T"), {arg(var(0), V::Implicit(true))});
  // The binder A is itself marked as inserted but must stay, since the indices in the body count
  // binders. Only the inserted argument of T inside the two binder types goes.
  const IxExpr e = IxExpr::Pi(Provenance{}, binder("A", t, V::Implicit(true)), lam("x", t, var(0)));
  EXPECT_EQ(uninsert(e), IxExpr::Pi(Provenance{}, binder("A", freeVar("T"), V::Implicit(true)), lam("x", freeVar("T"), var(0))));
}

TEST(Simplify, EmptyProgramsStayEmpty) {
  EXPECT_TRUE(uninsert(IxProg{}).decls.empty());
  EXPECT_TRUE(shortenVec(NamedProg{}).decls.empty());
}

TEST(Simplify, DeepTermsNeedNoDeepStack) {
  IxExpr e = var(0);
  // Each level nests the previous term as its last argument, beside one inserted argument, so a
  // simplifier that recursed once per level could exhaust the stack.
  for (int k = 0; k < 100000; ++k) e = app(freeVar("f"), {arg(var(1), V::Implicit(true)), arg(e)});
  IxExpr u = uninsert(e);
  int depth = 0;
  // The walk is a loop for the same reason. It points into u, stops at the innermost variable,
  // where asApp gives null, and finds one argument per level once the inserted one is gone.
  for (const IxExpr* x = &u; const auto* a = x->asApp(); x = &a->args.back().expr) {
    ASSERT_EQ(a->args.size(), 1u);
    ++depth;
  }
  EXPECT_EQ(depth, 100000);
  EXPECT_EQ(shortenVec(e), e);
}

} // namespace
