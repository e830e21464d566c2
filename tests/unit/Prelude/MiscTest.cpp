/*
 * Checks small helpers: reading exact rationals from text, list operations, text formatting, and
 * the printed, JSON and hash forms of `InputOrOutput`. Longer sets of inputs are kept as tables
 * and walked in a loop that streams the input into the failure message, so a broken row can be
 * found. Where an error's message matters, the call sits in a `try` block and is followed by
 * `ADD_FAILURE`, so that a quiet return also fails. The tests share no state.
 */
#include "Torvane/Prelude/Misc.hpp"

#include <gtest/gtest.h>

using namespace Torvane::Prelude;

namespace {

TEST(Misc, ReadFloatAsRationalAccepts) {
  // Expected values must be written in lowest terms: GMP compares numerators and denominators as
  // they stand and this constructor does not reduce them, so 1.25e+1 is 25/2 and not 125/10.
  const std::vector<std::pair<std::string, mpq_class>> cases = {
      {"2.5", mpq_class(5, 2)},
      {"-0.1", mpq_class(-1, 10)},
      {"1E-3", mpq_class(1, 1000)},
      {"1e2", mpq_class(100)},
      {"1.25e+1", mpq_class(25, 2)},
      {"(3)", mpq_class(3)},
      {" ( ( -  4 ) )", mpq_class(-4)},
      {"- 4", mpq_class(-4)},
      {"0x1F", mpq_class(31)},
      {"0O17", mpq_class(15)},
      {"-0x10", mpq_class(-16)},
      {"007", mpq_class(7)},
      {"0.000000000000000000000000000001", mpq_class(mpz_class(1), mpz_class("1000000000000000000000000000000"))},
      {"1e-100000", mpq_class(mpz_class(1), mpz_class("1" + std::string(100000, '0')))},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(readFloatAsRational(text), value) << text;
}

TEST(Misc, ReadFloatAsRationalRejects) {
  // Blanks are accepted before a number but not after it, and a minus may stand inside brackets
  // but not in front of them. The exponent is bounded: 1e-100000 is read above, 1e100001 is
  // refused here. The last exponent does not even fit in 64 bits.
  for (const char* text : {"", "1.5 ", ".5", "1.", "+1", "NaN", "Infinity", "1e", "1e+", "0x", "0o8", "-(3)", "(3",
                           "3)", "(3) ", "--1", "1 2", "1,5", "0x1.5", "1e999999999", "1e100001",
                           "1e-999999999999999999999"}) {
    try {
      readFloatAsRational(text);
      // Unlike `FAIL`, this does not return from the test, so the remaining texts are still tried.
      ADD_FAILURE() << "accepted: " << text;
    } catch (const FatalError& e) {
      EXPECT_EQ(std::string(e.what()), "Invalid number") << text;
    }
  }
}

TEST(Misc, ListOperations) {
  auto numeric = [](int a, int b) { return a <=> b; };
  EXPECT_EQ(partialSort(numeric, std::vector<int>{3, 1, 2}), (std::vector<int>{1, 2, 3}));
  auto incomparable = [](int, int) { return std::partial_ordering::unordered; };
  // With no two elements comparable the result is still fixed: the input comes back reversed.
  EXPECT_EQ(partialSort(incomparable, std::vector<int>{1, 2, 3}), (std::vector<int>{3, 2, 1}));
  // Divisibility: every element before its multiples.
  auto divides = [](int a, int b) {
    // Equality has to be tested first, because `b % a == 0` also holds for equal numbers and would
    // make an element less than itself.
    if (a == b) return std::partial_ordering::equivalent;
    if (b % a == 0) return std::partial_ordering::less;
    if (a % b == 0) return std::partial_ordering::greater;
    return std::partial_ordering::unordered;
  };
  std::vector<int> sorted = partialSort(divides, std::vector<int>{12, 6, 3, 2, 5});
  // Only the order of related numbers is checked, through their positions. 5 neither divides nor
  // is divided by another element, so its place is left open.
  auto at = [&](int x) { return std::find(sorted.begin(), sorted.end(), x) - sorted.begin(); };
  EXPECT_LT(at(2), at(6));
  EXPECT_LT(at(3), at(6));
  EXPECT_LT(at(6), at(12));

  EXPECT_EQ(oneHot(0, 0, 'v'), (std::vector<std::optional<char>>{'v'}));
  // The second argument is the highest index, not the length: 2 gives three entries.
  EXPECT_EQ(oneHot(2, 2, 'v'), (std::vector<std::optional<char>>{std::nullopt, std::nullopt, 'v'}));
  try {
    oneHot(3, 2, 'v');
    ADD_FAILURE();
  } catch (const FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid arguments '3' '2'to `oneHot`");
  }
  EXPECT_THROW(oneHot(-1, 2, 'v'), FatalError);

  auto le = [](int a, int b) { return a <= b; };
  EXPECT_TRUE(listOrd(le, std::vector<int>{1, 2}, std::vector<int>{1, 2}));
  EXPECT_TRUE(listOrd(le, std::vector<int>{1, 2}, std::vector<int>{1, 2, 0}));
  EXPECT_FALSE(listOrd(le, std::vector<int>{1, 2, 0}, std::vector<int>{1, 2}));
  // The first differing element decides, so {1, 9} comes before {2} although it is longer. Length
  // counts only when one list is a prefix of the other.
  EXPECT_TRUE(listOrd(le, std::vector<int>{1, 9}, std::vector<int>{2}));

  // The result is ordered by element, not by first appearance: 'c' opens the input but follows
  // 'a'. The count covers all occurrences, and 'b', seen once, is left out.
  EXPECT_EQ(findDuplicates(std::vector<char>{'c', 'a', 'c', 'b', 'a', 'c'}),
            (std::vector<std::pair<char, std::size_t>>{{'a', 2}, {'c', 3}}));
  EXPECT_EQ(safeIndex(std::vector<int>{}, 0), std::nullopt);
  EXPECT_EQ(safeIndex(std::vector<int>{4}, -1), std::nullopt);
  EXPECT_EQ(safeIndex(std::vector<int>{4, 5}, 1), 5);
  EXPECT_TRUE(duplicate(std::vector<int>{1}, 0).empty());
  EXPECT_EQ(duplicate(std::vector<int>{1, 2}, 2), (std::vector<int>{1, 2, 1, 2}));
  EXPECT_EQ(filterByIndex([](std::int64_t i) { return i % 2 == 0; }, std::vector<char>{'a', 'b', 'c'}),
            (std::vector<char>{'a', 'c'}));

  // Each element's context holds for the elements after it.
  std::vector<std::string> context;
  // The first callback wraps the visit of the remaining elements, and the second returns the
  // context text paired with the result. 7 sees an empty context, 8 sees {"7"} and 9 sees {"7",
  // "8"}, hence the sizes 0, 1 and 2.
  auto results = traverseListLocal(
      [&](const std::string& c, auto&& rest) {
        context.push_back(c);
        rest();
        context.pop_back();
      },
      [&](int x) { return std::pair{std::to_string(x), context.size()}; }, std::vector<int>{7, 8, 9});
  EXPECT_EQ(results, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_TRUE(context.empty());
}

TEST(Misc, Texts) {
  // Indices are written last to first.
  EXPECT_EQ(showTensorIndices({1, 2}), "!2!1");
  EXPECT_EQ(showTensorIndices({}), "");
  EXPECT_EQ(showTensorIndices({-3}), "!-3");
  EXPECT_EQ(supportedOptions({}), "Supported options: ");
  EXPECT_EQ(supportedOptions({"a", "b"}), "Supported options: a, b");
  // One character may become several capitals, as "ß" gives "SS". The digraph "ǆ" gets its full
  // upper-case form, not its title-case one, and a byte that is not UTF-8 is passed through
  // unchanged.
  const std::vector<std::pair<std::string, std::string>> capitals = {
      {"", ""}, {"abc", "Abc"}, {"ßx", "SSx"}, {"éa", "Éa"}, {"ﬁx", "FIx"}, {"1a", "1a"}, {"ǆ", "Ǆ"}, {"\xff", "\xff"}};
  for (const auto& [text, expected] : capitals) EXPECT_EQ(capitaliseFirstLetter(text), expected) << text;
}

TEST(Misc, InputOrOutput) {
  EXPECT_EQ(showInputOrOutput(InputOrOutput::Output), "Output");
  EXPECT_EQ(layoutAsText(prettyInputOrOutputList({InputOrOutput::Input, InputOrOutput::Output})), "[input, output]");
  EXPECT_EQ(inputOrOutputFromJson(inputOrOutputToJson(InputOrOutput::Output)), InputOrOutput::Output);
  EXPECT_LT(InputOrOutput::Input, InputOrOutput::Output);
  EXPECT_NE(hashInputOrOutput(InputOrOutput::Input), hashInputOrOutput(InputOrOutput::Output));
  EXPECT_EQ(hashInputOrOutput(InputOrOutput::Output, 0), 1099511628211ull * 1);
  try {
    // The lower-case word is what `prettyInputOrOutputList` prints, but it is not accepted as
    // JSON. The error has to name the type that was being decoded.
    inputOrOutputFromJson(Json::string("output"));
    ADD_FAILURE();
  } catch (const JsonDecodeError& e) {
    EXPECT_NE(std::string(e.what()).find("Torvane.Prelude.Misc.InputOrOutput"), std::string::npos);
  }
  EXPECT_THROW(inputOrOutputFromJson(Json::integer(0)), JsonDecodeError);
}

} // namespace
