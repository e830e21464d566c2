/*
 * Checks the JSON reading helpers mostly through the exact text of their failures. A reader fails
 * with a reason, and the wrappers around it add the key or index and the type context while the
 * exception travels outwards. Some checks take a path instead and fail already located. Number
 * readers build on this and bound the text, exponent and size of an integer, so that a short text
 * cannot demand a huge value.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <variant>

#include "Torvane/Prelude/JsonReader.hpp"

using namespace Torvane::Prelude;
using namespace Torvane::Prelude::JsonReader;

namespace {

// Catches JsonDecodeError and what derives from it, located failures included. Another exception
// escapes and fails the test, and "no failure" shows up as a mismatch in the comparison.
std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const JsonDecodeError& e) {
    return e.what();
  }
  return "no failure";
}

// Steps added on the way out go in front of the path a failure already has;
// an unlocated failure gets the innermost step as its path and stays bare at
// the root; type contexts accumulate outermost first.
TEST(JsonReader, FailuresAreLocatedOnTheWayOut) {
  EXPECT_EQ(failureOf([] { fail("bare"); }), "bare");
  // The failure starts without a path; inIndex makes it [2], then inKey puts .a in front.
  EXPECT_EQ(failureOf([] { inKey("a", [] { return inIndex(2, []() -> int { fail("why"); }); }); }),
            "Error in $.a[2]: why");
  EXPECT_EQ(failureOf([] { inKey("a", []() -> int { failAt(JsonPath().key("b").index(0), "why"); }); }),
            "Error in $.a.b[0]: why");
  // Path and contexts are gathered separately. "Inner" is added before the key is known and
  // "Outer" after it, yet the message gives the path first and then both contexts.
  EXPECT_EQ(failureOf([] {
              withContext("Outer",
                          [] { return inKey("k", [] { return withContext("Inner", []() -> int { fail("why"); }); }); });
            }),
            "Error in $.k: parsing Outer failed, parsing Inner failed, why");
  EXPECT_EQ(failureOf([] { withContext("T", []() -> int { fail("why"); }); }), "parsing T failed, why");
  try {
    // The located exception also offers its path and reason separately, without the "Error in"
    // wording.
    inIndex(1, []() -> int { failAt(JsonPath().key("x"), "r"); });
  } catch (const JsonLocatedError& e) {
    EXPECT_EQ(e.location(), "$[1].x");
    EXPECT_EQ(e.reason(), "r");
  }
}

// The checks word their failures with the caller's context (none when
// empty) and fail unlocated or at the given path; only unlocated member
// reads count a null member as absent by default.
TEST(JsonReader, ChecksTakeTheCallersWording) {
  const Json object = parseJson(R"({"n": null, "s": "x"})");
  const JsonPath at = JsonPath().key("r");
  EXPECT_EQ(failureOf([&] { requireMember(object, "n", "T"); }), "parsing T failed, key \"n\" not found");
  EXPECT_EQ(failureOf([&] { requireMember(object, "m", "", at); }), "Error in $.r: key \"m\" not found");
  // With a path given, a null member counts as present, unlike in the read without one above.
  // NullMember::Present asks for the same in an unlocated read.
  EXPECT_TRUE(requireMember(object, "n", "", at).isNull());
  EXPECT_TRUE(requireMember(object, "n", "T", NullMember::Present).isNull());
  EXPECT_EQ(failureOf([&] { requireArray(object, "[]"); }),
            "parsing [] failed, expected Array, but encountered Object");
  EXPECT_EQ(failureOf([&] { requireObject(*object.member("s"), "", at); }),
            "Error in $.r: expected Object, but encountered String");
  EXPECT_EQ(failureOf([&] { readText(*object.member("n"), at); }),
            "Error in $.r: parsing Text failed, expected String, but encountered Null");
  EXPECT_EQ(failureOf([] { readList(parseJson(R"([1, "2"])"), [](const Json& j) { return readInt64(j); }); }),
            "Error in $[1]: parsing Integer failed, expected Number, but encountered String");
  // Here the element's path is built before the callback runs and handed to it, so the callback
  // itself fails at $.r[1].
  EXPECT_EQ(failureOf([&] {
              readListAt(parseJson("[[], 3]"), at,
                         [](const Json& j, const JsonPath& p) { return requireArray(j, "", p); });
            }),
            "Error in $.r[1]: expected Array, but encountered Number");
}

TEST(JsonReader, IntegerValuesOfNumberTexts) {
  // As the cases show, a text may have 20 characters, an exponent a magnitude of 100 and a value
  // 19 digits. So 1e19, with 20 digits, is too large despite its short text, and 21 characters are
  // refused as too long.
  const IntegerBounds small{20, 100, 19};
  struct Case {
    const char* text;
    std::variant<mpz_class, IntegerProblem> expected;
  };
  // The value decides, not the notation: 1.50e1 is 15 and 300e-2 is 3, but 25e-1 is 2.5 and no
  // integer. The exponent bound holds even for zero, so 0e101 is refused.
  const Case cases[] = {
      {"0", mpz_class(0)},
      {"-0.000e5", mpz_class(0)},
      {"1.50e1", mpz_class(15)},
      {"300e-2", mpz_class(3)},
      {"-12E+2", mpz_class(-1200)},
      {"9223372036854775807", mpz_class("9223372036854775807")},
      {"1.5", IntegerProblem::NotAnInteger},
      {"25e-1", IntegerProblem::NotAnInteger},
      {"1e101", IntegerProblem::ExponentOutOfRange},
      {"0e101", IntegerProblem::ExponentOutOfRange},
      {"1e-101", IntegerProblem::ExponentOutOfRange},
      {"1e19", IntegerProblem::TooLarge},
      {"10000000000000000000", IntegerProblem::TooLarge},
      {"100000000000000000000", IntegerProblem::TextTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(integerValue(c.text, small), c.expected);
  }
}

TEST(JsonReader, IntegerReadersAreBounded) {
  auto int64Of = [](const std::string& text) { return readInt64(parseJson(text)); };
  // The two limits are not symmetric: -2^63 is readable, while 2^63 is one too many.
  EXPECT_EQ(int64Of("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(failureOf([&] { int64Of("9223372036854775808"); }),
            "parsing Int failed, expected an integer in range, but found 9223372036854775808");
  // The exponent must be refused before the power is computed, since the value would have a
  // billion digits. The next case has an acceptable exponent but still too large a value.
  EXPECT_EQ(failureOf([&] { readInteger(Json::rawNumber("1e1000000000")); }),
            "parsing Integer failed, exponent out of range, but found 1e1000000000");
  EXPECT_EQ(failureOf([&] { readInteger(Json::rawNumber("1e200000")); }),
            "parsing Integer failed, integer too large, but found 1e200000");
  // The quoted number is cut after 40 characters, here "0." and 38 digits, and marked with dots.
  EXPECT_EQ(failureOf([&] { readInteger(parseJson("0.1234567890123456789012345678901234567890123")); }),
            "parsing Integer failed, expected an integer, but found 0.12345678901234567890123456789012345678...");
}

TEST(JsonReader, Rationals) {
  auto read = [](const std::string& text) { return readRational(parseJson(text)); };
  // The result is in lowest terms with a positive denominator. GMP compares rationals correctly
  // only in that form, so an unreduced 2/-4 would not equal -1/2.
  EXPECT_EQ(read(R"({"numerator":2,"denominator":-4})"), mpq_class(-1, 2));
  // Both parts go through the integer reader, so 3e2 and 1.0 are accepted as 300 and 1.
  EXPECT_EQ(read(R"({"numerator":3e2,"denominator":1.0})"), mpq_class(300));
  EXPECT_EQ(read(R"({"numerator":123456789012345678901234567890,"denominator":1})"),
            mpq_class("123456789012345678901234567890"));
  EXPECT_EQ(failureOf([&] { read(R"({"numerator":1,"denominator":0})"); }), "parsing Ratio failed, zero denominator");
  // A bad part is located at its key, while a missing key or a zero denominator is reported for
  // the ratio as a whole.
  EXPECT_EQ(failureOf([&] { read(R"({"numerator":0.5,"denominator":1})"); }),
            "Error in $.numerator: parsing Integer failed, expected an integer, but found 0.5");
  EXPECT_EQ(failureOf([&] { read(R"({"numerator":1})"); }), "parsing Ratio failed, key \"denominator\" not found");
  Json j = rationalToJson(mpq_class(-3, 4));
  EXPECT_EQ(j.member("numerator")->numberText(), "-3");
  EXPECT_EQ(j.member("denominator")->numberText(), "4");
}

} // namespace
