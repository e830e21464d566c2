// Query format identifiers and the decimal form of numbers in query files.
#include <gtest/gtest.h>

#include <limits>

#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Backend/Queries/Variable.hpp"
#include "Torvane/Verify/QueryFormat/Core.hpp"

using namespace Torvane::Verify::QueryFormat::Core;
using Torvane::Backend::Queries::Variable::rationalAsFloatText;
using Torvane::Backend::Queries::Variable::rationalToDouble;

TEST(QueryFormatID, EnumerationAndForms) {
  using enum QueryFormatID;
  EXPECT_EQ(enumFromThenToQueryFormatID(MarabouQueries, std::nullopt, std::nullopt),
            (std::vector<QueryFormatID>{MarabouQueries, VNNLibQueries}));
  EXPECT_EQ(enumFromThenToQueryFormatID(VNNLibQueries, std::nullopt, std::nullopt),
            (std::vector<QueryFormatID>{VNNLibQueries}));
  EXPECT_EQ(enumFromThenToQueryFormatID(VNNLibQueries, MarabouQueries, std::nullopt),
            (std::vector<QueryFormatID>{VNNLibQueries, MarabouQueries}));
  EXPECT_EQ(succQueryFormatID(MarabouQueries), VNNLibQueries);
  EXPECT_EQ(toQueryFormatID(1), VNNLibQueries);
  try {
    toQueryFormatID(2);
    FAIL();
  } catch (const Torvane::Prelude::DeveloperError& e) {
    EXPECT_STREQ(e.what(), "toEnum{QueryFormatID}: tag (2) is outside of enumeration's range (0,1)");
  }
  EXPECT_THROW(succQueryFormatID(VNNLibQueries), Torvane::Prelude::DeveloperError);
  EXPECT_THROW(predQueryFormatID(MarabouQueries), Torvane::Prelude::DeveloperError);
  EXPECT_EQ(showQueryFormatIDList({MarabouQueries, VNNLibQueries}), "[MarabouQueries,VNNLibQueries]");
  EXPECT_EQ(Torvane::Prelude::layoutAsText(prettyQueryFormatIDList({MarabouQueries, VNNLibQueries})),
            "[Marabou query format, VNNLib query format]");
}

TEST(RationalAsFloat, PositionalShortestDigits) {
  const std::vector<std::pair<mpq_class, std::string>> cases = {
      {mpq_class(1), "1.0"},
      {mpq_class(1, 2), "0.5"},
      {mpq_class(-3, 4), "-0.75"},
      {mpq_class(-3, 2), "-1.5"},
      {mpq_class(1, 3), "0.3333333333333333"},
      {mpq_class(1, 10000000), "0.0000001"},
      {mpq_class(1, 10000000000), "0.0000000001"},
      {mpq_class(0), "0.0"},
      {mpq_class(10), "10.0"},
      {mpq_class(123456789), "123456789.0"},
      {mpq_class("100000000000000000000000"), "100000000000000000000000.0"},
      {mpq_class(-25, 10), "-2.5"},
  };
  for (const auto& [q, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(rationalAsFloatText(q), text);
  }
}

TEST(RationalAsFloat, RoundsToNearestWhereTruncationWouldDiffer) {
  // 1/10 is 0.000110011001100... in binary: the bits cut after the 53rd
  // significant one are worth more than half a unit in the last place, so the
  // nearest double is one unit above the truncated one, which would print as
  // 0.09999999999999999.
  const mpq_class tenth(1, 10);
  EXPECT_EQ(rationalToDouble(tenth), 0.1);
  EXPECT_LT(tenth.get_d(), 0.1); // GMP's own conversion truncates
  EXPECT_EQ(rationalAsFloatText(tenth), "0.1");
  EXPECT_EQ(rationalAsFloatText(mpq_class(-1, 10)), "-0.1");
}

TEST(RationalAsFloat, OutOfRangeMagnitudes) {
  mpz_class huge = 1;
  huge <<= 2000;
  EXPECT_EQ(rationalAsFloatText(mpq_class(huge)), "Infinity");
  EXPECT_EQ(rationalAsFloatText(mpq_class(-huge)), "-Infinity");
  EXPECT_EQ(rationalAsFloatText(mpq_class(mpz_class(1), huge)), "0.0");
  EXPECT_EQ(rationalAsFloatText(mpq_class(mpz_class(-1), huge)), "-0.0");
  // The smallest subnormal double is reached, not flushed to zero.
  mpz_class d = 1;
  d <<= 1074;
  EXPECT_EQ(rationalToDouble(mpq_class(mpz_class(1), d)), std::numeric_limits<double>::denorm_min());
}

// The writers append a coefficient's text, negated where the row is, in
// place: the text is that of the negated number, for every kind of number.
TEST(RationalAsFloat, AppendedNegatedTextIsTheTextOfTheNegation) {
  mpz_class huge = 1;
  huge <<= 2000;
  const std::vector<mpq_class> cases = {
      mpq_class(1),         mpq_class(-3, 4),      mpq_class(1, 3),           mpq_class(1, 10000000),
      mpq_class(0),         mpq_class(123456789), mpq_class(-25, 10),        mpq_class(huge),
      mpq_class(-huge),     mpq_class(mpz_class(1), huge), mpq_class(mpz_class(-1), huge)};
  for (const mpq_class& q : cases) {
    SCOPED_TRACE(rationalAsFloatText(q));
    for (bool negated : {false, true}) {
      std::string out = "x";
      Torvane::Backend::Queries::Variable::appendRationalAsFloatText(out, q, negated);
      EXPECT_EQ(out, "x" + rationalAsFloatText(negated ? mpq_class(-q) : q));
    }
  }
}
