// The standard builtins: member orders, payload validation, coercions and
// their text forms.
#include <gtest/gtest.h>

#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace {

using namespace Torvane::Syntax;
using Torvane::Prelude::DeveloperError;

// Pins down how builtin values compare, hash, validate and print, since other code can depend on
// the exact member positions and spellings. The tests build values through the named factories,
// except for the raw payload test, which tries number triples and pairs and counts how many are
// accepted. Those counts, the fixed positions and the ordered list describe the same enumerations,
// so adding or moving a member usually means updating several of them together. No test shares
// state with another.
TEST(Builtin, FamiliesAndMembersAreOrderedAsDeclared) {
  // Neighbours are chosen to separate the comparison steps. The kind decides before the payload,
  // so LIndex(9) comes before LNat(-1). The domain decides before the operator, so Equals on
  // EqIndex with Neq comes before EqNat with Eq. Rationals go by value: comparing numerators and
  // then denominators would put 1/2 before 1/3.
  const std::vector<Builtin> ascending = {
      BuiltinConstructor::Nil(),
      BuiltinConstructor::LBool(false),
      BuiltinConstructor::LBool(true),
      BuiltinConstructor::LIndex(9),
      BuiltinConstructor::LNat(-1),
      BuiltinConstructor::LNat(2),
      BuiltinConstructor::LInt(INT64_MIN),
      BuiltinConstructor::LRat(mpq_class(-1, 2)),
      BuiltinConstructor::LRat(mpq_class(1, 3)),
      BuiltinConstructor::LRat(mpq_class(1, 2)),
      BuiltinConstructor::LVec(0),
      BuiltinFunction::Not(),
      BuiltinFunction::Quantifier(Quantifier::Forall),
      BuiltinFunction::Quantifier(Quantifier::Exists),
      BuiltinFunction::If(),
      BuiltinFunction::Add(AddDomain::AddNat),
      BuiltinFunction::Add(AddDomain::AddRat),
      BuiltinFunction::Equals(EqualityDomain::EqIndex, EqualityOp::Neq),
      BuiltinFunction::Equals(EqualityDomain::EqNat, EqualityOp::Eq),
      BuiltinFunction::Ann(),
      BuiltinType::Unit,
      BuiltinType::Vector,
      TypeClass::HasEq(EqualityOp::Eq),
      TypeClass::HasVecLits(),
      TypeClassOp::FromNatTC(),
      TypeClassOp::QuantifierTC(Quantifier::Exists),
      Builtin::NatInDomainConstraint(),
  };
  // Every pair is tried in both directions and against itself, so the order must be strict and
  // equality must hold for the same entry alone. A new entry has to go at its sorted place.
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      EXPECT_EQ(ascending[i] < ascending[j], i < j) << showBuiltin(ascending[i]) << " vs " << showBuiltin(ascending[j]);
      EXPECT_EQ(ascending[i] == ascending[j], i == j);
    }
  }
  // Positions others rely on.
  EXPECT_EQ(static_cast<int>(BuiltinFunction::Kind::If), 5);
  EXPECT_EQ(static_cast<int>(BuiltinFunction::Kind::FromNat), 6);
  EXPECT_EQ(static_cast<int>(BuiltinFunction::Kind::FromRat), 7);
  EXPECT_EQ(static_cast<int>(BuiltinFunction::Kind::Ann), 25);
  // Ann at 25 is the last kind, so the count is one more. A kind added after it changes this
  // number, and one added before it also shifts the positions above.
  EXPECT_EQ(BuiltinFunction::kindCount, 26);
  EXPECT_EQ(static_cast<int>(TypeClassOp::Kind::AddTC), 4);
  EXPECT_EQ(static_cast<int>(TypeClassOp::Kind::SubTC), 5);
  EXPECT_EQ(static_cast<int>(TypeClassOp::Kind::EqualsTC), 8);
  EXPECT_EQ(static_cast<int>(TypeClassOp::Kind::QuantifierTC), 12);
}

TEST(Builtin, RationalsAreCanonicalAndHashConsistently) {
  // mpq_class does not reduce a fraction given as two integers, and GMP comparison expects reduced
  // operands. LRat therefore has to bring 2/4 and -3/-6 to 1/2 itself, or equality and hashing
  // would disagree about the same number.
  Builtin half = BuiltinConstructor::LRat(mpq_class(2, 4));
  Builtin alsoHalf = BuiltinConstructor::LRat(mpq_class(-3, -6));
  EXPECT_EQ(half, alsoHalf);
  EXPECT_EQ(std::hash<Builtin>()(half), std::hash<Builtin>()(alsoHalf));
  EXPECT_EQ(hashWithSalt(7, half), hashWithSalt(7, alsoHalf));
  EXPECT_EQ(half.asConstructor()->ratValue(), mpq_class(1, 2));
  // The kind takes part in the hash, so the same payload 1 under LNat and LInt does not collide.
  EXPECT_NE(std::hash<Builtin>()(BuiltinConstructor::LNat(1)), std::hash<Builtin>()(BuiltinConstructor::LInt(1)));
}

TEST(Builtin, PayloadAccessorsCheckTheKind) {
  EXPECT_EQ(BuiltinFunction::Order(OrderDomain::OrderRat, OrderOp::Ge).orderOp(), OrderOp::Ge);
  EXPECT_EQ(BuiltinFunction::Order(OrderDomain::OrderRat, OrderOp::Ge).orderDomain(), OrderDomain::OrderRat);
  // Asking for a payload the kind does not carry must throw; returning the unused field would pass
  // off a meaningless value as an operator.
  EXPECT_THROW(BuiltinFunction::Not().orderOp(), DeveloperError);
  EXPECT_THROW(BuiltinConstructor::LNat(3).ratValue(), DeveloperError);
  EXPECT_THROW(BuiltinConstructor::Nil().intValue(), DeveloperError);
  EXPECT_THROW(TypeClass::HasAdd().quantifier(), DeveloperError);
  EXPECT_EQ(TypeClassOp::EqualsTC(EqualityOp::Neq).equalityOp(), EqualityOp::Neq);
}

TEST(Builtin, RawPayloadsAreValidated) {
  int validFunctions = 0;
  // Covers every value a kind byte can take, and field values up to 7, beyond the largest valid
  // one, so that out-of-range payloads are tried as well.
  for (int k = 0; k < 256; ++k)
    for (int a = 0; a < 8; ++a)
      for (int b = 0; b < 8; ++b) {
        BuiltinFunction f;
        if (!BuiltinFunction::fromRaw(k, a, b, f)) continue;
        ++validFunctions;
        // An accepted triple must come back unchanged from the accessors, which makes fromRaw the
        // inverse of reading kind and fields.
        EXPECT_EQ(static_cast<int>(f.kind()), k);
        EXPECT_EQ(f.field0(), a);
        EXPECT_EQ(f.field1(), b);
      }
  // 14 functions without payload, and the domain/operator combinations of
  // the others (2+4+1+2+3+2+3+1+2+8+16+2).
  EXPECT_EQ(validFunctions, 14 + 46);
  int validClasses = 0, validOps = 0;
  for (int k = 0; k < 256; ++k)
    for (int a = 0; a < 8; ++a) {
      TypeClass tc;
      TypeClassOp op;
      validClasses += TypeClass::fromRaw(k, a, tc) ? 1 : 0;
      validOps += TypeClassOp::fromRaw(k, a, op) ? 1 : 0;
    }
  EXPECT_EQ(validClasses, 10 + 2 + 4 + 2 + 2);
  // As with functions, a member without payload counts once and the others once per valid payload,
  // which gives 18 operations and, above, 20 classes.
  EXPECT_EQ(validOps, 10 + 2 + 4 + 2);
}

TEST(Builtin, Coercions) {
  EXPECT_TRUE(isCoercion(BuiltinFunction::FromNat(FromNatDomain::FromNatToIndex)));
  EXPECT_TRUE(isCoercion(BuiltinFunction::FromRat(FromRatDomain::FromRatToRat)));
  EXPECT_TRUE(isCoercion(TypeClassOp::FromNatTC()));
  EXPECT_TRUE(isCoercion(TypeClassOp::FromRatTC()));
  EXPECT_TRUE(isCoercion(TypeClassOp::FromVecTC()));
  EXPECT_FALSE(isCoercion(TypeClassOp::NegTC()));
  EXPECT_FALSE(isCoercion(BuiltinFunction::Add(AddDomain::AddNat)));
  EXPECT_FALSE(isCoercion(BuiltinFunction::If()));
  EXPECT_FALSE(isCoercion(BuiltinType::Nat));
  EXPECT_FALSE(isCoercion(BuiltinConstructor::LNat(1)));
  // The class that provides literals is a constraint and not a conversion, so it is no coercion
  // even though the matching operation FromNatTC is.
  EXPECT_FALSE(isCoercion(TypeClass::HasNatLits()));
  // Flipping swaps the operands and does not negate: a < b becomes b > a, whereas the negation of
  // Lt would be Ge.
  EXPECT_EQ(flipOrder(OrderOp::Lt), OrderOp::Gt);
  EXPECT_EQ(flipOrder(OrderOp::Ge), OrderOp::Le);
}

TEST(Builtin, TextForms) {
  struct Case {
    Builtin b;
    // shown spells out the constructor with its payload and puts negative numbers in parentheses.
    // pretty is the surface syntax and may drop the domain, so Add on AddInt is just "+". internal
    // keeps the domain, as in "addInt", and so tells apart builtins that look alike in the surface
    // form.
    std::string shown, pretty, internal;
  };
  const std::vector<Case> cases = {
      {BuiltinConstructor::LRat(mpq_class(-1, 3)), "BuiltinConstructor (LRat ((-1) % 3))", "-1 / 3", "-1 / 3"},
      {BuiltinConstructor::LInt(-5), "BuiltinConstructor (LInt (-5))", "-5", "-5"},
      {BuiltinConstructor::LBool(true), "BuiltinConstructor (LBool True)", "True", "True"},
      {BuiltinConstructor::LVec(3), "BuiltinConstructor (LVec 3)", "LVec3", "LVec3"},
      {BuiltinConstructor::Cons(), "BuiltinConstructor Cons", "::", "cons"},
      {BuiltinFunction::Equals(EqualityDomain::EqRat, EqualityOp::Neq), "BuiltinFunction (Equals EqRat Neq)", "!=",
       "neRat"},
      {BuiltinFunction::Order(OrderDomain::OrderIndex, OrderOp::Le), "BuiltinFunction (Order OrderIndex Le)", "<=",
       "leIndex"},
      {BuiltinFunction::Add(AddDomain::AddInt), "BuiltinFunction (Add AddInt)", "+", "addInt"},
      {BuiltinFunction::FromNat(FromNatDomain::FromNatToRat), "BuiltinFunction (FromNat FromNatToRat)",
       "fromNatToRat", "fromNatToRat"},
      {BuiltinFunction::Optimise(true), "BuiltinFunction (Optimise True)", "optimiseTrue", "optimiseTrue"},
      {BuiltinFunction::MapVector(), "BuiltinFunction MapVector", "map", "mapVector"},
      {BuiltinFunction::Quantifier(Quantifier::Exists), "BuiltinFunction (Quantifier Exists)", "exists", "exists"},
      {BuiltinType::Nat, "BuiltinType Nat", "Nat", "Nat"},
      {TypeClass::HasOrd(OrderOp::Le), "TypeClass (HasOrd Le)", "HasLeq", "HasLeq"},
      {TypeClass::HasQuantifierIn(Quantifier::Exists), "TypeClass (HasQuantifierIn Exists)", "HasExistsIn",
       "HasExistsIn"},
      {TypeClassOp::QuantifierTC(Quantifier::Forall), "TypeClassOp (QuantifierTC Forall)", "forall", "ForallTC"},
      {TypeClassOp::AddTC(), "TypeClassOp AddTC", "+", "AddTC"},
      {Builtin::NatInDomainConstraint(), "NatInDomainConstraint", "NatInDomainConstraint", "NatInDomainConstraint"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(showBuiltin(k.b), k.shown);
    EXPECT_EQ(prettyBuiltin(k.b), k.pretty) << k.shown;
    EXPECT_EQ(internalBuiltinName(k.b), k.internal) << k.shown;
  }
  // The second argument is the precedence of the surrounding text. At 11 a form that has an
  // argument is wrapped in parentheses, while a single word such as Not stays bare.
  EXPECT_EQ(showBuiltin(BuiltinType::Nat, 11), "(BuiltinType Nat)");
  EXPECT_EQ(showBuiltin(Builtin::NatInDomainConstraint(), 11), "NatInDomainConstraint");
  EXPECT_EQ(showBuiltinFunction(BuiltinFunction::Not(), 11), "Not");
  EXPECT_EQ(showFunctionPosition(FunctionPosition::FunctionInput("f", 2), 11), "(FunctionInput \"f\" 2)");
  EXPECT_EQ(showFunctionPosition(FunctionPosition::FunctionOutput("g")), "FunctionOutput \"g\"");
  EXPECT_EQ(prettyOrderOp(OrderOp::Ge), ">=");
  EXPECT_EQ(prettyEqualityOp(EqualityOp::Eq), "==");
  EXPECT_EQ(prettyQuantifier(Quantifier::Exists), "exists");
}

TEST(Builtin, RationalLiterals) {
  const std::vector<std::pair<mpq_class, std::string>> cases = {
      {mpq_class(1, 4), "0.25"},   {mpq_class(3), "3.0"},      {mpq_class(0), "0.0"},     {mpq_class(-3, 2), "-1.5"},
      {mpq_class(1, 8), "0.125"},  {mpq_class(7, 20), "0.35"}, {mpq_class(1, 3), "1 / 3"}, {mpq_class(-2, 7), "-2 / 7"},
      {mpq_class(1001, 1000), "1.001"},
  };
  // A reduced fraction has a finite decimal form exactly when its denominator has no prime factor
  // but 2 and 5: 7/20 is 35/100 and prints as 0.35, while 1/3 stays a fraction. Whole numbers keep
  // a trailing ".0".
  for (const auto& [r, text] : cases) EXPECT_EQ(printRational(r), text);
  // Denominators of many factors 2 and 5: the decimal digits, exact.
  mpz_class tenToThe2000;
  mpz_ui_pow_ui(tenToThe2000.get_mpz_t(), 10, 2000);
  // 2000 decimal places, of which 1999 are zeros before the 7. A value this small underflows to
  // zero in a double, so the digits must come from integer arithmetic.
  EXPECT_EQ(printRational(mpq_class(mpz_class(-7), tenToThe2000)), "-0." + std::string(1999, '0') + "7");
  mpz_class twoToThe300;
  mpz_ui_pow_ui(twoToThe300.get_mpz_t(), 2, 300);
  const std::string digits = printRational(mpq_class(mpz_class(1), twoToThe300));
  mpz_class fiveToThe300;
  mpz_ui_pow_ui(fiveToThe300.get_mpz_t(), 5, 300);
  // 1/2^300 equals 5^300/10^300, so the decimals are the digits of 5^300 padded with zeros on the
  // left to 300 places.
  EXPECT_EQ(digits, "0." + std::string(300 - fiveToThe300.get_str().size(), '0') + fiveToThe300.get_str());
  // A single factor 3 beside the thousands of twos and fives is enough to rule out a decimal form.
  mpz_class threeTimes = tenToThe2000 * 3;
  EXPECT_EQ(printRational(mpq_class(mpz_class(1), threeTimes)), "1 / " + threeTimes.get_str());
}

} // namespace
