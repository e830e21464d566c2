// Builtin evaluation: each builtin function on literals, the 64-bit
// integer wrap-around, the applications that stay stuck (wrong shapes or counts,
// and the rational operations without a value), and the containers.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "NormaliseFixtures.hpp"
#include "Torvane/Compile/Normalise/Builtin.hpp"

namespace {

using namespace NormaliseFixtures;
namespace NB = Torvane::Compile::Normalise::Builtin;

// Exercises builtin evaluation at two levels. The table-driven tests send whole expressions
// through `normalise` and compare the normal form with an expected expression, or with the input
// itself where nothing may reduce. The container tests call the `NB::eval...` functions directly
// on hand-built values and pass in a recording callback, so the order of applications and the
// exact shape of a result can be checked apart from the normaliser. The last test joins both
// levels by running folds and maps over real builtins and a lambda.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// Two's complement has no positive counterpart for this value, so negating it wraps back to
// itself. It is also even, which decides the sign of minus one raised to it.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Both postulates are declared as `Nat`, yet the cases also place them in boolean positions, so no
// expectation here may depend on the operands being well typed. The container tests do without
// this fixture because they work on bound variables and literals, which need no declarations.
class BuiltinTest : public NormTest {
protected:
  // Evaluating a free variable looks its declaration up, and an undeclared name is a developer
  // error rather than a stuck term. Each case that uses `x()` or `y()` therefore relies on this
  // registration.
  void SetUp() override {
    // Neutral operands: postulates without a body.
    addAbstract(Identifier{Module::User, "x"}, tNat());
    addAbstract(Identifier{Module::User, "y"}, tNat());
  }
};

E x() { return fv("x"); }
E y() { return fv("y"); }

// One row of the reducing table, filled in field order. The name takes no part in the evaluation
// and is printed only when the row fails.
struct Case {
  const char* name;
  E input;
  E expected;  // the normal form; the input itself when it is stuck
};

// Integer rows wrap modulo 2^64: the largest value times 2 is 2^64 - 2, which reads back as -2,
// and the smallest minus 1 gives the largest. Natural rows stop exactly at the largest literal,
// since one step further has no value and belongs in `stuckCases`. Implication is rewritten even
// when a side is a variable: `True implies y` becomes `or (not True) y`, the negation reduces to
// False, and the disjunction then stays because `y` is not a literal.
std::vector<Case> reducingCases() {
  using O = OrderOp;
  using Q = EqualityOp;
  // A negative exponent inverts the base first: (-2/3)^-3 is (-3/2)^3, which is -27/8. Bases 1 and
  // -1 have a value even at the extreme exponents, where only parity matters: the largest is odd
  // and gives -1, the smallest is even and gives 1. A vector built by evaluation carries the unit
  // literal in place of an element type, which is why the `indices` rows pass it to `vecE`.
  return {
      {"not True", fn(BF::Not(), {boolE(true)}), boolE(false)},
      {"and of literals", fn(BF::And(), {boolE(true), boolE(false)}), boolE(false)},
      {"or of literals", fn(BF::Or(), {boolE(false), boolE(true)}), boolE(true)},
      {"False implies False", fn(BF::Implies(), {boolE(false), boolE(false)}), boolE(true)},
      {"True implies False", fn(BF::Implies(), {boolE(true), boolE(false)}), boolE(false)},
      {"negate int", fn(BF::Neg(NegDomain::NegInt), {intE(7)}), intE(-7)},
      {"negate smallest int wraps", fn(BF::Neg(NegDomain::NegInt), {intE(kMin)}), intE(kMin)},
      {"negate rat", fn(BF::Neg(NegDomain::NegRat), {ratE("1/2")}), ratE("-1/2")},
      {"add nat", fn(BF::Add(AddDomain::AddNat), {natE(2), natE(3)}), natE(5)},
      {"add int wraps", fn(BF::Add(AddDomain::AddInt), {intE(kMax), intE(1)}), intE(kMin)},
      {"add rat in lowest terms", fn(BF::Add(AddDomain::AddRat), {ratE("1/3"), ratE("1/6")}), ratE("1/2")},
      {"sub int", fn(BF::Sub(SubDomain::SubInt), {intE(7), intE(9)}), intE(-2)},
      {"sub int wraps", fn(BF::Sub(SubDomain::SubInt), {intE(kMin), intE(1)}), intE(kMax)},
      {"sub rat", fn(BF::Sub(SubDomain::SubRat), {ratE("1/2"), ratE("1/3")}), ratE("1/6")},
      {"add nat up to the largest literal", fn(BF::Add(AddDomain::AddNat), {natE(kMax - 1), natE(1)}), natE(kMax)},
      {"mul nat up to the largest literal", fn(BF::Mul(MulDomain::MulNat), {natE(kMax), natE(1)}), natE(kMax)},
      {"mul int wraps", fn(BF::Mul(MulDomain::MulInt), {intE(kMax), intE(2)}), intE(-2)},
      {"mul rat", fn(BF::Mul(MulDomain::MulRat), {ratE("2/3"), ratE("3/4")}), ratE("1/2")},
      {"div rat", fn(BF::Div(DivDomain::DivRat), {ratE("6"), ratE("-4")}), ratE("-3/2")},
      {"pow negative exponent", fn(BF::PowRat(), {ratE("-2/3"), intE(-3)}), ratE("-27/8")},
      {"pow zero exponent", fn(BF::PowRat(), {ratE("5/7"), intE(0)}), ratE("1")},
      {"zero to the zero", fn(BF::PowRat(), {ratE("0"), intE(0)}), ratE("1")},
      {"pow reciprocal", fn(BF::PowRat(), {ratE("2"), intE(-1)}), ratE("1/2")},
      {"zero to a positive power", fn(BF::PowRat(), {ratE("0"), intE(5)}), ratE("0")},
      {"one to the largest power", fn(BF::PowRat(), {ratE("1"), intE(kMax)}), ratE("1")},
      {"minus one to an odd huge power", fn(BF::PowRat(), {ratE("-1"), intE(kMax)}), ratE("-1")},
      {"minus one to the smallest power", fn(BF::PowRat(), {ratE("-1"), intE(kMin)}), ratE("1")},
      {"pow within the bound", fn(BF::PowRat(), {ratE("2"), intE(100)}), ratE("1267650600228229401496703205376")},
      {"min rat", fn(BF::MinRat(), {ratE("1/2"), ratE("1/3")}), ratE("1/3")},
      {"max rat of equal values", fn(BF::MaxRat(), {ratE("2/5"), ratE("2/5")}), ratE("2/5")},
      {"le index", fn(BF::Order(OrderDomain::OrderIndex, O::Le), {idxE(3), idxE(3)}), boolE(true)},
      {"lt index", fn(BF::Order(OrderDomain::OrderIndex, O::Lt), {idxE(3), idxE(3)}), boolE(false)},
      {"gt int, left operand first", fn(BF::Order(OrderDomain::OrderInt, O::Gt), {intE(-1), intE(2)}), boolE(false)},
      {"ge nat", fn(BF::Order(OrderDomain::OrderNat, O::Ge), {natE(5), natE(2)}), boolE(true)},
      {"lt rat", fn(BF::Order(OrderDomain::OrderRat, O::Lt), {ratE("1/2"), ratE("2/3")}), boolE(true)},
      {"eq nat", fn(BF::Equals(EqualityDomain::EqNat, Q::Eq), {natE(2), natE(3)}), boolE(false)},
      {"neq nat", fn(BF::Equals(EqualityDomain::EqNat, Q::Neq), {natE(2), natE(3)}), boolE(true)},
      {"eq rat", fn(BF::Equals(EqualityDomain::EqRat, Q::Eq), {ratE("1/3"), ratE("2/6")}), boolE(true)},
      {"eq int", fn(BF::Equals(EqualityDomain::EqInt, Q::Eq), {intE(-4), intE(-4)}), boolE(true)},
      {"neq index", fn(BF::Equals(EqualityDomain::EqIndex, Q::Neq), {idxE(1), idxE(1)}), boolE(false)},
      {"nat to index ignores the bound", fn(BF::FromNat(FromNatDomain::FromNatToIndex), {natE(7)}), idxE(7)},
      {"nat to int", fn(BF::FromNat(FromNatDomain::FromNatToInt), {natE(5)}), intE(5)},
      {"nat to rat", fn(BF::FromNat(FromNatDomain::FromNatToRat), {natE(5)}), ratE("5")},
      {"nat to nat is the identity", fn(BF::FromNat(FromNatDomain::FromNatToNat), {x()}), x()},
      {"rat to rat is the identity", fn(BF::FromRat(FromRatDomain::FromRatToRat), {x()}), x()},
      {"if True", fn(BF::If(), {boolE(true), x(), y()}), x()},
      {"if False", fn(BF::If(), {boolE(false), x(), y()}), y()},
      {"ann", fn(BF::Ann(), {tNat(), x()}), x()},
      {"indices", fn(BF::Indices(), {natE(3)}), vecE({idxE(0), idxE(1), idxE(2)}, bi(BC::LUnit()))},
      {"indices of zero", fn(BF::Indices(), {natE(0)}), vecE({}, bi(BC::LUnit()))},
      {"indices of a negative number", fn(BF::Indices(), {natE(-2)}), vecE({}, bi(BC::LUnit()))},
      {"at counts explicit elements only", fn(BF::At(), {vecE({natE(10), natE(11), natE(12)}), idxE(1)}), natE(11)},
      {"reduced application drops implicit arguments",
       appA(bi(BF::Add(AddDomain::AddNat)), {im(tNat()), ex(natE(1)), ex(natE(2))}), natE(3)},
      {"implication with a variable becomes a disjunction", fn(BF::Implies(), {x(), y()}),
       fn(BF::Or(), {fn(BF::Not(), {x()}), y()})},
      {"True implies a variable", fn(BF::Implies(), {boolE(true), y()}), fn(BF::Or(), {boolE(false), y()})},
      {"False implies a variable", fn(BF::Implies(), {boolE(false), y()}), fn(BF::Or(), {boolE(true), y()})},
  };
}

// Applications that stay stuck: the normal form is the input itself.
std::vector<E> stuckCases() {
  const E natWithSpine = appA(natE(2), {im(tNat())});  // not a literal: its spine is not empty
  // Nothing short-circuits: `and False x`, `or True x` and `0 * x` keep their form although one
  // operand would settle the result. Argument counts must match exactly, so `and` of three
  // literals is stuck, and so is `if` with two or four arguments. Literal kinds must match too: a
  // power takes an `Int` exponent, not a `Nat` or a `Rat`. The product of 2^32 with itself is
  // 2^64, which would wrap to 0 in 64 bits, so it shows that natural overflow is detected rather
  // than wrapped.
  return {
      fn(BF::Not(), {x()}),
      fn(BF::And(), {boolE(false), x()}),
      fn(BF::Or(), {boolE(true), x()}),
      fn(BF::And(), {boolE(true), boolE(true), boolE(true)}),
      fn(BF::Implies(), {boolE(true)}),
      fn(BF::Add(AddDomain::AddNat), {natWithSpine, natE(1)}),
      fn(BF::Add(AddDomain::AddNat), {natE(2), intE(3)}),
      fn(BF::Mul(MulDomain::MulNat), {natE(0), x()}),
      // Natural numbers beyond the largest literal have no value (no wrap).
      fn(BF::Add(AddDomain::AddNat), {natE(kMax), natE(1)}),
      fn(BF::Mul(MulDomain::MulNat), {natE(std::int64_t(1) << 32), natE(std::int64_t(1) << 32)}),
      fn(BF::Mul(MulDomain::MulNat), {natE(kMax), natE(2)}),
      // Vectors beyond the unrolling limit are not built.
      fn(BF::Indices(), {natE(Torvane::Compile::Normalise::Builtin::maxUnrolledVectorLength + 1)}),
      fn(BF::Indices(), {natE(kMax)}),
      fn(BF::Neg(NegDomain::NegInt), {intE(1), intE(2)}),
      fn(BF::Div(DivDomain::DivRat), {ratE("1"), ratE("0")}),
      fn(BF::PowRat(), {ratE("0"), intE(-1)}),
      fn(BF::PowRat(), {ratE("2"), intE(std::int64_t(1) << 40)}),
      fn(BF::PowRat(), {ratE("1/2"), intE(kMin)}),
      fn(BF::PowRat(), {ratE("2/3"), ratE("2")}),
      fn(BF::PowRat(), {ratE("2"), natE(2)}),
      fn(BF::Quantifier(Quantifier::Forall), {lam(tNat(), boolE(true))}),
      fn(BF::Optimise(true), {natE(1), natE(2)}),
      fn(BF::Order(OrderDomain::OrderNat, OrderOp::Le), {natE(1), x()}),
      fn(BF::FromNat(FromNatDomain::FromNatToInt), {x()}),
      fn(BF::If(), {x(), y(), y()}),
      fn(BF::If(), {boolE(true), x()}),
      fn(BF::If(), {boolE(true), x(), y(), y()}),
      fn(BF::At(), {x(), idxE(0)}),
      fn(BF::At(), {vecE({natE(1)}), x()}),
      fn(BF::Indices(), {x()}),
      fn(BF::Ann(), {x()}),
      fn(BF::Fold(FoldDomain::FoldVector), {x(), natE(0), y()}),
      fn(BF::MapList(), {x(), y()}),
      // A stuck application keeps its implicit and instance arguments.
      appA(bi(BF::Add(AddDomain::AddNat)), {im(tNat()), inst(x()), ex(x()), ex(natE(1))}),
  };
}

TEST_F(BuiltinTest, BuiltinsReduceOnLiterals) {
  // The expectation is non-fatal, so one failing row does not hide the rows after it.
  for (const Case& c : reducingCases()) EXPECT_EQ(normalise(c.input), c.expected) << c.name;
}

// The stuck rows have no names. A failure prints the zero-based position in the list, which shifts
// when a row is inserted before it.
TEST_F(BuiltinTest, ApplicationsThatDoNotFitStayStuck) {
  std::vector<E> cases = stuckCases();
  for (std::size_t k = 0; k < cases.size(); ++k) EXPECT_EQ(normalise(cases[k]), cases[k]) << "stuck case " << k;
}

// Reads the stored numerator and denominator separately, because GMP's rational comparison
// presumes canonical operands and so is no test of the form itself. Here 4/6 must be held as 2
// over 3.
TEST_F(BuiltinTest, ReducedLiteralsAreInLowestTerms) {
  V v = eval(fn(BF::Div(DivDomain::DivRat), {ratE("4"), ratE("6")}));
  // Requires the division to have reduced to a literal; a stuck division would hold a builtin
  // function here, not a constructor.
  const auto& c = *v.asBuiltin()->builtin.asConstructor();
  EXPECT_EQ(c.ratValue().get_num(), 2);
  EXPECT_EQ(c.ratValue().get_den(), 3);
}

// A literal index outside a literal vector raises an error, whereas an unknown index or vector
// merely leaves the application stuck. The message prints the length and then the index, so index
// 3 into three elements reads `3 <= 3`, the first position past the end.
TEST_F(BuiltinTest, AtOutsideTheVectorIsADeveloperError) {
  E e = fn(BF::At(), {vecE({natE(1), natE(2), natE(3)}), idxE(3)});
  EXPECT_EQ(developerErrorOf([&] { eval(e); }), "out of bounds error: 3 <= 3");
  // A negative index must be caught as well, and is reported in the same order: length 1, then
  // index -1.
  e = fn(BF::At(), {vecE({natE(1)}), idxE(-1)});
  EXPECT_EQ(developerErrorOf([&] { eval(e); }), "out of bounds error: 1 <= -1");
}

// ---- Containers: the callback records the applications in order -------------

struct Recorder {
  // Holds the arguments of each application in the order they were made, without the function they
  // were given to.
  std::vector<Sp> calls;
  // Stands in for the evaluator's own application. It computes nothing and returns a neutral term,
  // so applying variable 0 to 1 gives variable 0 with 1 in its spine. The callback captures
  // `this`, so the recorder must outlive it.
  NB::EvalApp<B> callback() {
    return [this](const V& f, const Sp& args) {
      calls.push_back(args);
      // Arguments the variable already has come first, so applying a partial application extends
      // its spine in order.
      Sp spine = f.asBoundVar() ? f.asBoundVar()->spine : Sp{};
      spine.insert(spine.end(), args.begin(), args.end());
      // The level is read from the function itself, so a function that really gets applied through
      // this callback has to be a bound variable.
      return vbv(f.asBoundVar()->level.unLv(), spine);
    };
  }
};

V vnat(std::int64_t n) { return vbi(BC::LNat(n)); }
// Works from the back so that each `Cons` wraps a finished tail: elements 1 and 2 with end `ys`
// give `Cons 1 (Cons 2 ys)`. Passing a variable as the end makes a list of which only the front is
// known.
V vlist(const std::vector<V>& xs, V end) {
  V acc = std::move(end);
  for (auto it = xs.rbegin(); it != xs.rend(); ++it) acc = vbi(BC::Cons(), {vim(vbi(BuiltinType::Nat)), vex(*it), vex(acc)});
  return acc;
}
// The literal's length counts the elements only, while its spine also starts with the implicit
// element type. An empty vector thus has length 0 and a spine of one entry.
V vvec(const std::vector<V>& xs) {
  Sp spine{vim(vbi(BuiltinType::Nat))};
  for (const V& x : xs) spine.push_back(vex(x));
  return vbi(BC::LVec(static_cast<std::int64_t>(xs.size())), spine);
}
// Skips the implicit type argument and keeps the elements in order, so a comparison does not
// depend on which type a built vector carries. The value must be a builtin application.
std::vector<V> explicitValues(const V& v) {
  std::vector<V> out;
  for (const VA& a : v.asBuiltin()->spine)
    if (a.visibility.isExplicit()) out.push_back(a.expr);
  return out;
}

TEST(BuiltinContainers, FoldListAppliesFromTheLastElement) {
  Recorder r;
  const V f = vbv(0), e = vbv(1);
  const V nil = vbi(BC::Nil(), {vim(vbi(BuiltinType::Nat))});
  auto result = NB::evalFoldList<B>(r.callback(), {f, e, vlist({vnat(1), vnat(2)}, nil)});
  ASSERT_TRUE(result);
  // f 1 (f 2 e), the application to 2 made first.
  EXPECT_EQ(*result, vbv(0, {vex(vnat(1)), vex(vbv(0, {vex(vnat(2)), vex(e)}))}));
  // A fatal check, since the next line indexes into the recorded calls.
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[0][0].expr, vnat(2));
}

// The known front is folded and the remainder becomes a stuck fold over `ys` with the same
// function and start value: `f 1 (fold f e ys)`. The start value has to move into that inner fold,
// because the end of the list has not been reached.
TEST(BuiltinContainers, FoldListStopsAtANonLiteralTail) {
  Recorder r;
  const V f = vbv(0), e = vbv(1), ys = vbv(2);
  auto result = NB::evalFoldList<B>(r.callback(), {f, e, vlist({vnat(1)}, ys)});
  ASSERT_TRUE(result);
  const V stuck = vbi(BF::Fold(FoldDomain::FoldList), {vex(f), vex(e), vex(ys)});
  EXPECT_EQ(*result, vbv(0, {vex(vnat(1)), vex(stuck)}));
  // A list that is not a literal at all gives no result.
  EXPECT_FALSE(NB::evalFoldList<B>(r.callback(), {f, e, ys}));
}

// The order is the reverse of the fold's. The resulting list would look the same either way, so
// only the recorded calls can show it.
TEST(BuiltinContainers, MapListAppliesFromTheFirstElement) {
  Recorder r;
  const V f = vbv(0), ys = vbv(2);
  auto result = NB::evalMapList<B>(r.callback(), {f, vlist({vnat(1), vnat(2)}, ys)});
  ASSERT_TRUE(result);
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[0][0].expr, vnat(1));
  // Cons (f 1) (Cons (f 2) (MapList f ys)), rebuilt without type arguments.
  const V stuck = vbi(BF::MapList(), {vex(f), vex(ys)});
  const V expected = vbi(BC::Cons(), {vex(vbv(0, {vex(vnat(1))})), vex(vbi(BC::Cons(), {vex(vbv(0, {vex(vnat(2))})), vex(stuck)}))});
  EXPECT_EQ(*result, expected);
}

TEST(BuiltinContainers, MapOverTheEmptyListReturnsThatValue) {
  Recorder r;
  const V nil = vbi(BC::Nil(), {vim(vbi(BuiltinType::Nat))});
  auto result = NB::evalMapList<B>(r.callback(), {vbv(0), nil});
  ASSERT_TRUE(result);
  // Tests identity, not equality: the very same node comes back, with its type argument still in
  // place, and the function is never applied.
  EXPECT_TRUE(result->sameNode(nil));
  EXPECT_TRUE(r.calls.empty());
}

// The first fold passes the number 9 as its function, which works only because an empty vector
// leads to no application.
TEST(BuiltinContainers, VectorFoldsMapsAndZips) {
  Recorder r;
  const V f = vbv(0), e = vbv(1);
  // Folding the empty vector gives the start value whatever f is.
  EXPECT_EQ(*NB::evalFoldVector<B>(r.callback(), {vnat(9), e, vvec({})}), e);
  // A fold over a vector applies f from the last element.
  EXPECT_EQ(*NB::evalFoldVector<B>(r.callback(), {f, e, vvec({vnat(1), vnat(2)})}),
            vbv(0, {vex(vnat(1)), vex(vbv(0, {vex(vnat(2)), vex(e)}))}));
  // Mapping the empty vector gives the empty vector literal.
  V mapped = *NB::evalMapVector<B>(r.callback(), {f, vvec({})});
  EXPECT_EQ(mapped.asBuiltin()->builtin, Builtin(BC::LVec(0)));
  // The single remaining entry is the type argument, as there are no elements.
  EXPECT_EQ(mapped.asBuiltin()->spine.size(), 1u);
  // zipWith stops at the shorter vector.
  V zipped = *NB::evalZipWith<B>(r.callback(), {f, vvec({vnat(1), vnat(2), vnat(3)}), vvec({vnat(4), vnat(5)})});
  // Lengths 3 and 2 give 2: the pairs are 1 with 4 and 2 with 5, and the 3 is dropped.
  EXPECT_EQ(zipped.asBuiltin()->builtin, Builtin(BC::LVec(2)));
  EXPECT_EQ(explicitValues(zipped), (std::vector<V>{vbv(0, {vex(vnat(1)), vex(vnat(4))}), vbv(0, {vex(vnat(2)), vex(vnat(5))})}));
  // Anything but vector literals gives no result.
  EXPECT_FALSE(NB::evalZipWith<B>(r.callback(), {f, vvec({}), vbv(3)}));
}

// The result is one flat literal whose length has grown from 2 to 3, not a cell wrapped around the
// old vector. No callback is needed because nothing is applied, and a tail that is not a vector
// literal gives no result.
TEST(BuiltinContainers, ConsVectorPutsTheElementInFront) {
  auto result = NB::evalConsVector<B>({vnat(0), vvec({vnat(1), vnat(2)})});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->asBuiltin()->builtin, Builtin(BC::LVec(3)));
  EXPECT_EQ(explicitValues(*result), (std::vector<V>{vnat(0), vnat(1), vnat(2)}));
  EXPECT_FALSE(NB::evalConsVector<B>({vnat(0), vbv(0)}));
}

// Implication is the builtin that the reducing cases show rewritten into `or` and `not`.
// Disjunction is evaluated in its own right, and so stays stuck on a variable instead of turning
// into something else.
TEST(BuiltinContainers, OnlyImpliesIsDerived) {
  EXPECT_TRUE(NB::isDerived(BF::Implies()));
  EXPECT_FALSE(NB::isDerived(BF::Or()));
}

// Evaluation through the real callback: builtins as fold functions.
TEST_F(BuiltinTest, FoldsComputeThroughEvaluation) {
  // Computes 1 + (2 + (3 + 0)), with the bare builtin serving as the function.
  E sum = fn(BF::Fold(FoldDomain::FoldVector), {bi(BF::Add(AddDomain::AddNat)), natE(0), vecE({natE(1), natE(2), natE(3)})});
  EXPECT_EQ(normalise(sum), natE(6));
  // The False sits in the last place, so it is met first and has to survive the outer `and` with
  // True.
  E all = fn(BF::Fold(FoldDomain::FoldList), {bi(BF::And()), boolE(true), listE({boolE(true), boolE(false)}, tBool())});
  EXPECT_EQ(normalise(all), boolE(false));
  // Each element is bound to index 0 of the lambda in turn. The expected vector again has the unit
  // literal as its type argument, unlike the input.
  E incr = fn(BF::MapVector(), {lam(tNat(), fn(BF::Add(AddDomain::AddNat), {bv(0), natE(1)})), vecE({natE(1), natE(2)})});
  EXPECT_EQ(normalise(incr), vecE({natE(2), natE(3)}, bi(BC::LUnit())));
}

} // namespace
