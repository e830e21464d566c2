// The parameter value readers on their own: a table of good and bad texts
// per reader.
#include <gtest/gtest.h>

#include "Torvane/Compile/ExpandResources/Parameter.hpp"

namespace Torvane::Test::Resources {
namespace {

using namespace Torvane::Compile::ExpandResources::Parameter;

// The word must be spelled exactly True or False. Balanced parentheses and spaces may surround it,
// but nothing else may remain in the text.
TEST(ParameterText, TruthValues) {
  EXPECT_EQ(readBoolText("True"), true);
  EXPECT_EQ(readBoolText(" ( False ) "), false);
  EXPECT_EQ(readBoolText("((True))"), true);
  // An unreadable text gives an empty optional and not false, so the caller can tell a bad value
  // from a real one.
  for (const char* bad : {"true", "1", "Truex", "(True", "True)", "", "False False"})
    EXPECT_EQ(readBoolText(bad), std::nullopt) << bad;
}

// Reads decimal, hexadecimal and octal numbers with an optional minus, within the signed 64-bit
// range.
TEST(ParameterText, Integers) {
  // Spaces may follow the minus, and the sign may stand inside parentheses but not before them:
  // (-7) is read, -(7) is not. Leading zeros do not mean octal, so 007 is 7, while 0o17 is 8 + 7 =
  // 15. The minimum needs care, because its digits without the sign are one above the maximum.
  const std::vector<std::pair<const char*, std::int64_t>> good = {
      {"42", 42},
      {" 7 ", 7},
      {"-7", -7},
      {"- 7", -7},
      {"(-7)", -7},
      {"0x1F", 31},
      {"0X10", 16},
      {"0o17", 15},
      {"( ( 0O7 ) )", 7},
      {"007", 7},
      {"9223372036854775807", 9223372036854775807},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"-0x10", -16}};
  for (const auto& [text, value] : good) EXPECT_EQ(readIntegerText(text), value) << text;
  // 18446744073709551625 is 2^64 + 9, which would pass as 9 if the sum of digits wrapped around in
  // 64 bits. It has to be refused, as do the values just outside either limit.
  for (const char* bad : {"true", "+7", "7.0", "1e3", "1_000", "-(7)", "0x", "0o8", "", "--1", "9223372036854775808",
                          "-9223372036854775809", "18446744073709551625", "0xFFFFFFFFFFFFFFFFF", "1 2"})
    EXPECT_EQ(readIntegerText(bad), std::nullopt) << bad;
}

// Values are exact fractions: 0.1 is 1/10 and not the nearest double. A number may end in a bare
// point or an unfinished exponent, so 3. and 3e are both 3. Unlike for integers, a leading space
// or parentheses are not part of the accepted forms shown here.
TEST(ParameterText, Rationals) {
  // The fractions are written in lowest terms, as GMP's equality expects: -2.5e-1 is -25/100,
  // which reduces to -1/4.
  const std::vector<std::pair<const char*, mpq_class>> good = {{"2", 2},
                                                               {"+0.25", mpq_class(1, 4)},
                                                               {"1e-3", mpq_class(1, 1000)},
                                                               {"-2.5e-1", mpq_class(-1, 4)},
                                                               {"3.", 3},
                                                               {"3e", 3},
                                                               {"3e+", 3},
                                                               {"0.1", mpq_class(1, 10)},
                                                               {"1E2", 100},
                                                               {"0.5 ", mpq_class(1, 2)}};
  for (const auto& [text, value] : good) EXPECT_EQ(readRationalText(text), value) << text;
  // Text after the number would make it stand for another value.
  for (const char* bad : {".5", " 1.5", "abc", "", "-", "+.5", "1.5abc", "1/3", "0.5.1", "2x", "1e3e", "3.e5", "3.5.", "1e3.", "1 2"})
    EXPECT_EQ(readRationalText(bad), std::nullopt) << bad;
}

TEST(ParameterText, RationalsBeyondTheBoundsDoNotParse) {
  // Refused at once rather than computing 10^999999999.
  EXPECT_EQ(readRationalText("1e999999999"), std::nullopt);
  // A negative exponent is bounded too, since it would need an equally long denominator.
  EXPECT_EQ(readRationalText("1e-999999999"), std::nullopt);
  // The largest accepted exponent, checked digit by digit against a 1 followed by 4096 zeros. One
  // more, 4097, is refused.
  EXPECT_EQ(readRationalText("1e4096"), mpq_class(mpz_class("1" + std::string(4096, '0'))));
  EXPECT_EQ(readRationalText("1e4097"), std::nullopt);
  // The number of digits is bounded separately from the exponent, and the limit itself is still
  // accepted.
  EXPECT_EQ(readRationalText(std::string(maxRationalDigits, '1')).has_value(), true);
  EXPECT_EQ(readRationalText(std::string(maxRationalDigits + 1, '1')), std::nullopt);
}

} // namespace
} // namespace Torvane::Test::Resources
