// Linearisation of query atoms: reading off coefficients, products with a
// constant side however written, non-linear products, tensor sides.
#include <gtest/gtest.h>

#include "Torvane/Backend/Queries/Errors.hpp"
#include "Torvane/Backend/Queries/UserVariableElimination/Linearise.hpp"
#include "Torvane/Compile/Normalise/Literals.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"

using namespace Torvane::Backend::Queries;
using namespace Torvane::Backend::Queries::UserVariableElimination::Linearise;
using LinearExpr::MixedExpr;
using Torvane::Syntax::Builtin;
using Torvane::Syntax::BuiltinFunction;
namespace Lit = Torvane::Compile::Normalise::Literals;
namespace Err = Torvane::Compile::Error;
namespace Syn = Torvane::Syntax;

namespace {

MixedVariable var(const std::string& n, std::vector<std::int64_t> dims = {}) { return Variable::UserVariable{n, std::move(dims), n}; }
const MixedVariable x = var("x"), y = var("y");
// Innermost first: x has level 0, y level 1.
const std::vector<MixedVariable> scope{y, x};

// Levels count from the outside and scope from the inside, so level l of n variables is scope[n -
// 1 - l]: level 0 is scope[1], which is x, and level 2 lies beyond the two entries.
Value bv(std::int64_t level) { return Value::VBoundVar(Torvane::Expr::Normalised::Lv(level)); }
const Value X = bv(0), Y = bv(1);
Value rat(mpq_class q) { return Lit::mkRatLiteral<Builtin>(std::move(q)); }
Value fn(BuiltinFunction f, std::vector<Value> args) {
  Torvane::Expr::Normalised::Spine<Builtin> s;
  for (auto& a : args) s.push_back(Lit::explicitVArg<Builtin>(std::move(a)));
  return Lit::mkStuckFunction<Builtin>(f, std::move(s));
}
Value add(Value a, Value b) { return fn(BuiltinFunction::Add(Syn::AddDomain::AddRat), {a, b}); }
Value sub(Value a, Value b) { return fn(BuiltinFunction::Sub(Syn::SubDomain::SubRat), {a, b}); }
Value mul(Value a, Value b) { return fn(BuiltinFunction::Mul(Syn::MulDomain::MulRat), {a, b}); }
Value dvd(Value a, Value b) { return fn(BuiltinFunction::Div(Syn::DivDomain::DivRat), {a, b}); }
Value neg(Value a) { return fn(BuiltinFunction::Neg(Syn::NegDomain::NegRat), {a}); }
Value pow(Value a, std::int64_t e) { return fn(BuiltinFunction::PowRat(), {a, Lit::mkIntLiteral<Builtin>(e)}); }

MixedExpr expr(std::vector<std::pair<MixedVariable, mpq_class>> terms, mpq_class k = 0) {
  MixedExpr e{{}, {}, Variable::Constant{k}};
  for (auto& [v, c] : terms) e.coefficients.insert_or_assign(v, c);
  return e;
}

// Whole expressions are compared, so an expected value without an entry for x also requires that
// the entry is gone, not that it is there with coefficient 0. That matters for x - x, 0 * x and (x
// - x) * y.
TEST(Linearise, ScalarSides) {
  struct Case {
    const char* name;
    Value side;
    MixedExpr expected;
  };
  // Worked example: (x - y) * (2 - 4) / (1 / 2). The factor 2 - 4 comes out as the constant -2, so
  // the product is -2x + 2y. Dividing by 1/2 doubles it, which gives -4x + 4y.
  std::vector<Case> cases{
      {"x", X, expr({{x, 1}})},
      {"3/4", rat(mpq_class(3, 4)), expr({}, mpq_class(3, 4))},
      {"x - y", sub(X, Y), expr({{x, 1}, {y, -1}})},
      {"x - x", sub(X, X), expr({})},
      {"2 * (x + 3)", mul(rat(2), add(X, rat(3))), expr({{x, 2}}, 6)},
      {"(x + 3) * 2", mul(add(X, rat(3)), rat(2)), expr({{x, 2}}, 6)},
      {"2 * 3", mul(rat(2), rat(3)), expr({}, 6)},
      {"x / 4", dvd(X, rat(4)), expr({{x, mpq_class(1, 4)}})},
      {"0 * x", mul(rat(0), X), expr({})},
      {"-(-x)", neg(neg(X)), expr({{x, 1}})},
      {"-(2 * x)", neg(mul(rat(2), X)), expr({{x, -2}})},
      {"-(x + 1)", neg(add(X, rat(1))), expr({{x, -1}}, -1)},
      {"x / (1/2) - 3 * y", sub(dvd(X, rat(mpq_class(1, 2))), mul(rat(3), Y)), expr({{x, 2}, {y, -3}})},
      // A product is linear when either side comes out constant, however
      // the sides are written; each equals its hand-simplified form.
      {"2 * (3 * x)", mul(rat(2), mul(rat(3), X)), expr({{x, 6}})},
      {"(2 * x) * 3", mul(mul(rat(2), X), rat(3)), expr({{x, 6}})},
      {"x * (1 / 2)", mul(X, dvd(rat(1), rat(2))), expr({{x, mpq_class(1, 2)}})},
      {"(x + 1) * 2", mul(add(X, rat(1)), rat(2)), expr({{x, 2}}, 2)},
      {"(2 * 3) * x", mul(mul(rat(2), rat(3)), X), expr({{x, 6}})},
      {"-(x * 2)", neg(mul(X, rat(2))), expr({{x, -2}})},
      {"(x - y) * (2 - 4) / (1 / 2)", dvd(mul(sub(X, Y), sub(rat(2), rat(4))), dvd(rat(1), rat(2))),
       expr({{x, -4}, {y, 4}})},
      {"(x - x) * y", mul(sub(X, X), Y), expr({})},
      {"x / (4 - 2)", dvd(X, sub(rat(4), rat(2))), expr({{x, mpq_class(1, 2)}})},
      // A power evaluation left because its base is no literal, raised once
      // the base comes out constant.
      {"(x - x + 2) ^ 3", pow(add(sub(X, X), rat(2)), 3), expr({}, 8)},
      {"x + (x - x + 2) ^ -2", add(X, pow(add(sub(X, X), rat(2)), -2)), expr({{x, 1}}, mpq_class(1, 4))},
      {"(x - x) ^ 0", pow(sub(X, X), 0), expr({}, 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(compileLinearExpr(scope, c.side), c.expected) << c.name;
}

TEST(Linearise, NonLinearAndUnexpectedForms) {
  // The sides are built before kind is entered, so it classifies what compiling throws. "dev" is a
  // developer error carried by a compile error, "developer" one thrown on its own; the cases below
  // that expect a developer error ask for the former.
  auto kind = [](const Value& side) -> std::string {
    try {
      compileLinearExpr(scope, side);
    } catch (const Err::CompileErrorException& e) {
      if (isCatchableUnsupportedNonLinearConstraint(e.error())) return "non-linear";
      if (e.error().get_if<Err::DevError>()) return "dev";
      if (e.error().get_if<Err::DivisionByZero>()) return "division by zero";
      if (e.error().get_if<Err::PowerTooLargeToCompute>()) return "power too large";
      return "other compile error";
    } catch (const Torvane::Prelude::DeveloperError&) {
      return "developer";
    }
    return "none";
  };
  EXPECT_EQ(kind(mul(X, Y)), "non-linear");
  EXPECT_EQ(kind(dvd(X, Y)), "non-linear");
  EXPECT_EQ(kind(mul(add(X, rat(1)), sub(Y, rat(2)))), "non-linear");
  // The offending x * x lies two products deep; its error has to come out through the constant
  // factors around it.
  EXPECT_EQ(kind(mul(rat(2), mul(rat(3), mul(X, X)))), "non-linear");
  EXPECT_EQ(kind(dvd(rat(1), add(X, rat(1)))), "non-linear");
  // The operands compile on their own; it is the integer domain of the addition that is not
  // accepted.
  EXPECT_EQ(kind(fn(BuiltinFunction::Add(Syn::AddDomain::AddInt), {X, X})), "dev");
  EXPECT_EQ(kind(Lit::mkIntLiteral<Builtin>(3)), "dev");
  // A minimum is an unexpected form, not a non-linear one, so it must not be reported as the
  // catchable error.
  EXPECT_EQ(kind(fn(BuiltinFunction::MinRat(), {X, Y})), "dev");
  EXPECT_EQ(kind(fn(BuiltinFunction::Sub(Syn::SubDomain::SubRat), {X, Y, X})), "dev");
  EXPECT_EQ(kind(bv(2)), "dev");                                    // beyond the scope
  EXPECT_EQ(kind(neg(fn(BuiltinFunction::MinRat(), {X, Y}))), "dev");
  EXPECT_EQ(kind(Value::VFreeVar(Syn::Identifier{Syn::Module::User, "f"})), "dev");
  // A literal zero divisor is the property's fault: a compile error of its
  // own, not a GMP abort.
  EXPECT_EQ(kind(dvd(X, rat(0))), "division by zero");
  EXPECT_EQ(kind(dvd(add(X, rat(1)), rat(0))), "division by zero");
  // 1 - 1 becomes zero when the divisor is compiled, so a look at its literal form alone would
  // miss it.
  EXPECT_EQ(kind(dvd(X, sub(rat(1), rat(1)))), "division by zero");
  // Zero to a negative power divides by zero; a power of a variable is not
  // linear; a power whose exact value is too large to compute is refused.
  EXPECT_EQ(kind(pow(rat(0), -1)), "division by zero");
  EXPECT_EQ(kind(pow(sub(X, X), -3)), "division by zero");
  EXPECT_EQ(kind(pow(X, 2)), "non-linear");
  // The exact denominator would be 2^100000000, a number of a hundred million bits.
  EXPECT_EQ(kind(pow(rat(mpq_class(1, 2)), 100000000)), "power too large");
}

// A comparison reads simple sides in one walk and hands any other to the
// general path: its assertion, or its error, is that of compiling the two
// sides apart and subtracting them.
TEST(Linearise, ComparisonAgreesWithSeparateSides) {
  // Turning both an assertion and an error into text lets one comparison cover success and
  // failure. The text shows coefficients as exact fractions, so no rounding can hide a difference.
  auto outcome = [](auto&& compile) -> std::string {
    try {
      return LinearExpr::showAssertion(compile()).str();
    } catch (const Err::CompileErrorException& e) {
      if (isCatchableUnsupportedNonLinearConstraint(e.error())) return "non-linear";
      return e.error().get_if<Err::DivisionByZero>() ? "division by zero" : "compile error";
    } catch (const Torvane::Prelude::DeveloperError&) {
      return "developer";
    }
  };
  // The list mixes sides that compile with sides that fail: x * y, level 2 outside the scope, an
  // integer literal and x / 0. The fifth side, (1 - x) + -(y - 2x), comes to x - y + 1.
  const std::vector<Value> sides{
      X, rat(mpq_class(-3, 4)), sub(X, Y), sub(X, X), add(sub(rat(1), X), neg(sub(Y, mul(rat(2), X)))),
      mul(X, rat(3)), mul(rat(0), X), neg(neg(Y)), sub(rat(1), mul(X, rat(2))), neg(mul(X, rat(2))),
      mul(rat(2), add(X, rat(3))), dvd(X, rat(4)), mul(X, Y), bv(2), Lit::mkIntLiteral<Builtin>(3), dvd(X, rat(0)),
      mul(rat(2), mul(rat(3), X))};
  // The 17 sides give 289 ordered pairs, among them a side against itself, where a linear one
  // cancels, and pairs in which both sides fail.
  for (std::size_t i = 0; i < sides.size(); ++i)
    for (std::size_t j = 0; j < sides.size(); ++j) {
      const std::string fast = outcome([&] { return compileLinearComparison(scope, sides[i], LinearExpr::Relation::LessThan, sides[j]); });
      const std::string apart = outcome([&] {
        // The left side is compiled first, so its error wins when both fail: x * y against x / 0
        // gives "non-linear", and swapped, "division by zero". The direct comparison has to keep
        // this order.
        MixedExpr l = compileLinearExpr(scope, sides[i]);
        MixedExpr r = compileLinearExpr(scope, sides[j]);
        return LinearExpr::constructReducedAssertion(l, LinearExpr::Relation::LessThan, r);
      });
      EXPECT_EQ(fast, apart) << "sides " << i << " and " << j;
    }
}

TEST(Linearise, TensorSides) {
  using Torvane::Libraries::StandardLibrary::identifierOf;
  using Torvane::Libraries::StandardLibrary::StdLibFunction;
  const MixedVariable v = var("v", {2}), w = var("w", {2});
  const std::vector<MixedVariable> tensors{w, v}; // v level 0, w level 1
  const Value V = bv(0), W = bv(1);
  auto vec = [](std::vector<Value> es) { return Lit::mkVLVec<Builtin>(std::move(es)); };
  auto stdOp = [](StdLibFunction f, Value a, Value b) {
    Torvane::Expr::Normalised::Spine<Builtin> s;
    // The operation is a free variable whose two operands follow five implicit arguments. Unit
    // literals fill those, so the operands must be found without relying on what the implicit ones
    // hold.
    for (int k = 0; k < 5; ++k)
      s.push_back({Syn::Provenance{}, Syn::Visibility::Implicit(true), Syn::Relevance::Relevant, Lit::mkUnitLiteral<Builtin>()});
    s.push_back(Lit::explicitVArg<Builtin>(std::move(a)));
    s.push_back(Lit::explicitVArg<Builtin>(std::move(b)));
    return Value::VFreeVar(identifierOf(f), std::move(s));
  };
  // The constant is sized by the dimensions passed in, 2 * 3 = 6 elements, not by the {2} that v
  // was declared with. A dimension of 0 gives an empty constant.
  auto m = compileTensorLinearExpr(tensors, {2, 3}, V);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->constantValue.size(), 6u);
  EXPECT_EQ(compileTensorLinearExpr(tensors, {0}, V)->constantValue.size(), 0u);
  auto lit = compileTensorLinearExpr(tensors, {2, 2}, vec({vec({rat(1), rat(2)}), vec({rat(3), rat(4)})}));
  EXPECT_EQ(*lit, (MixedExpr{{2, 2}, {}, {1, 2, 3, 4}}));
  MixedExpr sum{{2}, {{v, 1}}, {1, 2}};
  EXPECT_EQ(*compileTensorLinearExpr(tensors, {2}, stdOp(StdLibFunction::StdAddVector, V, vec({rat(1), rat(2)}))), sum);
  EXPECT_EQ(*compileTensorLinearExpr(tensors, {2}, stdOp(StdLibFunction::StdAddVector, vec({rat(1), rat(2)}), V)), sum);
  EXPECT_EQ(*compileTensorLinearExpr(tensors, {2}, stdOp(StdLibFunction::StdSubVector, V, W)),
            (MixedExpr{{2}, {{v, 1}, {w, -1}}, {0, 0}}));
  // An empty result means that the side has a form this path does not handle; it is no error. A
  // tensor scaled by a number is such a form, and so is a vector with a variable among its
  // elements.
  EXPECT_FALSE(compileTensorLinearExpr(tensors, {2}, mul(rat(2), V)));
  EXPECT_FALSE(compileTensorLinearExpr(tensors, {2}, vec({V, rat(1)})));
  EXPECT_FALSE(compileTensorLinearExpr(tensors, {2}, stdOp(StdLibFunction::StdAddVector, V, mul(rat(2), W))));
  // A variable outside the scope throws, because an empty result would be taken for a merely
  // unsupported form.
  EXPECT_THROW(compileTensorLinearExpr(tensors, {2}, bv(5)), Err::CompileErrorException);

  // The difference of two sides is the sum of the two compiled sides, the
  // constant as long as the shorter one; nothing when either side is of
  // another form, and a variable out of scope on either side is reported.
  const Value lit12 = vec({rat(1), rat(2)}), lit345 = vec({rat(3), rat(4), rat(5)});
  // Third pair: (v + [1, 2]) - (w - [1, 2]) = v - w + [2, 4]. Last pair: [1, 2] - ([3, 4, 5] - v)
  // = v + [-2, -2], as the 5 has no partner.
  const std::vector<std::pair<Value, Value>> pairs = {
      {V, lit12},
      {lit12, V},
      {stdOp(StdLibFunction::StdAddVector, V, lit12), stdOp(StdLibFunction::StdSubVector, W, lit12)},
      {V, V},
      {lit345, lit12},
      {lit12, stdOp(StdLibFunction::StdSubVector, lit345, V)},
  };
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto& [l, r] = pairs[i];
    auto difference = compileTensorLinearDifference(tensors, {2}, l, r);
    ASSERT_TRUE(difference) << "pair " << i;
    EXPECT_EQ(*difference, LinearExpr::addExprs(mpq_class(1), *compileTensorLinearExpr(tensors, {2}, l), mpq_class(-1),
                                                 *compileTensorLinearExpr(tensors, {2}, r)))
        << "pair " << i;
  }
  // v cancels and its entry goes, but the constant keeps its two zeros.
  EXPECT_EQ(*compileTensorLinearDifference(tensors, {2}, V, V), (MixedExpr{{2}, {}, {0, 0}}));
  // [3, 4, 5] - [1, 2] stops at the end of the shorter side: 3 - 1 and 4 - 2.
  EXPECT_EQ(compileTensorLinearDifference(tensors, {2}, lit345, lit12)->constantValue, (Constant{2, 2}));
  EXPECT_FALSE(compileTensorLinearDifference(tensors, {2}, mul(rat(2), V), V));
  EXPECT_FALSE(compileTensorLinearDifference(tensors, {2}, V, mul(rat(2), V)));
  // The unsupported left side alone would give an empty result, as above. The right side still has
  // to be looked at, so that its unresolved variable is reported.
  EXPECT_THROW(compileTensorLinearDifference(tensors, {2}, mul(rat(2), V), bv(5)), Err::CompileErrorException);
}

} // namespace
