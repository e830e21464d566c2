// The lexer and layout: token kinds, positions, literals, comments, and the
// failures of malformed text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Torvane/Syntax/Layout.hpp"
#include "Torvane/Syntax/Lexer.hpp"
#include "Torvane/Syntax/Parse.hpp"
#include "Torvane/Syntax/ParseError.hpp"

namespace Torvane::Syntax {
namespace {

using Lexer::TokenKind;

// Reduces a text to its token kinds, dropping names and ranges. The closing `EndOfInput` is kept,
// so each expected list has to end with it. A lexing error is not caught here and fails the
// calling test.
std::vector<TokenKind> kinds(const std::string& text) {
  std::vector<TokenKind> out;
  for (const auto& t : Lexer::lex(text, Module::User).tokens) out.push_back(t.kind);
  return out;
}

// Returns the error that lexing the text raises. Other exception types pass through to the test.
ParseError lexFailure(const std::string& text) {
  try {
    Lexer::lex(text, Module::User);
  } catch (const ParseErrorException& e) {
    return e.error();
  }
  // `ADD_FAILURE` records the failure without leaving the function, so a default error is returned
  // to give the caller something to compare.
  ADD_FAILURE() << "no error for: " << text;
  return RawParseError{};
}

// A range on one line of the user module, with both ends included: `at(1, 3, 4)` covers the two
// characters of `<>` in `a <> b`.
Provenance at(std::int32_t line, std::int32_t c1, std::int32_t c2) {
  return Provenance{Range{Position{line, c1}, Position{line, c2}}, Module::User};
}

TEST(Lexer, SymbolsUseMaximalMunch) {
  using K = TokenKind;
  // Longer symbols must win over their own beginnings: `::` is not two colons, `{{` is not two
  // braces, and `=>`, `==` and `=` stay apart.
  EXPECT_EQ(kinds("( ) [ ] { } {{ }} , . : = -> => \\ @0 :: + - * / ^ ! == != <= < >= >"),
            (std::vector<K>{K::LParen, K::RParen, K::LBracket, K::RBracket, K::LBrace, K::RBrace, K::LBrace2,
                            K::RBrace2, K::Comma, K::Dot, K::Colon, K::Equals, K::Arrow, K::FatArrow, K::Backslash,
                            K::Irrelevant, K::ColonColon, K::Plus, K::Minus, K::Star, K::Slash, K::Caret, K::Bang,
                            K::EqEq, K::NotEq, K::Le, K::Lt, K::Ge, K::Gt, K::EndOfInput}));
  // Brackets, `.`, `,` and `\` never join an operator run.
  EXPECT_EQ(kinds("x::xs"), (std::vector<K>{K::Ident, K::ColonColon, K::Ident, K::EndOfInput}));
  EXPECT_EQ(kinds("\\x->x"), (std::vector<K>{K::Backslash, K::Ident, K::Arrow, K::Ident, K::EndOfInput}));
  // The dot ends before the minus, giving two tokens. Two operator characters side by side would
  // be read as one run instead, which is why `a *- b` is refused as the unknown symbol `*-`
  // further down.
  EXPECT_EQ(kinds("forall x.-x"), (std::vector<K>{K::KwForall, K::Ident, K::Dot, K::Minus, K::Ident, K::EndOfInput}));
}

TEST(Lexer, WordsHolesAndAnnotations) {
  using K = TokenKind;
  // Case matters: `type` opens a synonym, while `Type` is the universe.
  EXPECT_EQ(kinds("forall exists foreach forallT in let if then else type Type True False nil not and or"),
            (std::vector<K>{K::KwForall, K::KwExists, K::KwForeach, K::KwForallT, K::KwIn, K::KwLet, K::KwIf,
                            K::KwThen, K::KwElse, K::KwType, K::KwUniverse, K::KwTrue, K::KwFalse, K::KwNil,
                            K::KwNot, K::KwAnd, K::KwOr, K::EndOfInput}));
  // Builtin functions, types and type classes all share one token kind.
  EXPECT_EQ(kinds("Vector HasNotEq zipWith max"),
            (std::vector<K>{K::BuiltinName, K::BuiltinName, K::BuiltinName, K::BuiltinName, K::EndOfInput}));
  // A keyword must be the whole word, so `forallx` is a plain name. Quotes, digits and underscores
  // may follow the first letter. A lone `_` is the anonymous hole, but `?_` counts as a named one.
  EXPECT_EQ(kinds("x' y_2 forallx _ ?goal ?_ @property"),
            (std::vector<K>{K::Ident, K::Ident, K::Ident, K::Hole, K::NamedHole, K::NamedHole, K::Annotation,
                            K::EndOfInput}));
  const auto lexed = Lexer::lex("?goal", Module::User);
  // The token's text leaves out the question mark, so the hole is called `goal`.
  EXPECT_EQ(lexed.tokens[0].text, "goal");
}

TEST(Lexer, PositionsCountCodePointsFromOne) {
  // "ε" is two bytes but one column; a range ends at its last character.
  const auto lexed = Lexer::lex("ε1 : Rat\n  -- note\n  {- a {- nested -} comment -} x", Module::User);
  ASSERT_EQ(lexed.tokens.size(), 5u);
  EXPECT_EQ(lexed.tokens[0].text, "ε1");
  EXPECT_EQ(lexed.tokens[0].range, (Range{Position{1, 1}, Position{1, 2}}));
  EXPECT_EQ(lexed.tokens[1].range, (Range{Position{1, 4}, Position{1, 4}}));
  EXPECT_EQ(lexed.tokens[2].range, (Range{Position{1, 6}, Position{1, 8}}));
  // Reaching x takes correct nesting of the block comments. The first `-}` closes just the inner
  // one; if it closed both, `comment` would show up as a name.
  EXPECT_EQ(lexed.tokens[3].range, (Range{Position{3, 32}, Position{3, 32}}));
  EXPECT_EQ(lexed.tokens[4].kind, TokenKind::EndOfInput);
}

// The rational num/den in lowest terms.
mpq_class ratio(const std::string& num, const std::string& den) {
  mpq_class q{mpz_class(num), mpz_class(den)};
  // GMP compares rationals correctly only in canonical form, and building one from two integers
  // does not reduce it: 2/4 would not equal 1/2.
  q.canonicalize();
  return q;
}

TEST(Lexer, NumbersAreExact) {
  const auto nat = Lexer::lex("9223372036854775807", Module::User);
  EXPECT_EQ(nat.tokens[0].kind, TokenKind::Nat);
  // The largest natural literal that is accepted. The next number, ending in 808, is among the
  // refused texts below.
  EXPECT_EQ(nat.tokens[0].natValue, INT64_MAX);

  struct Case {
    std::string text;
    mpq_class value;
  };
  // Each expected value is an exact fraction, so no rounding can hide. For example, `12.34e-5` is
  // 1234/10000000, which reduces to 617/5000000. `1.8e19` and `1.9e19` lie on either side of 2^64,
  // about 1.845e19, so one still fits an unsigned 64-bit integer and the other does not.
  const std::vector<Case> cases{
      {"0.25", mpq_class(1, 4)},        {"3.0", mpq_class(3)},
      {"1.5e3", mpq_class(1500)},       {"2.5E-2", mpq_class(1, 40)},
      {"0.1e+1", mpq_class(1)},         {"1.0e10000", mpq_class(mpz_class("1" + std::string(10000, '0')))},         {"0.000000000000000000001", mpq_class(mpz_class(1), mpz_class("1000000000000000000000"))},
      // Either side of 64 bits: 19 and 20 digits, powers of ten up to 10^19
      // and beyond, a product that overflows, zeros and leading zeros.
      {"0.0", mpq_class(0)},            {"000.5000", mpq_class(1, 2)},
      {"0.0e-30", mpq_class(0)},
      {"9999999999.999999999", ratio("9999999999999999999", "1000000000")},
      {"99999999999.999999999", ratio("99999999999999999999", "1000000000")},
      {"1.5e-18", ratio("3", "2000000000000000000")},
      {"1.5e-19", ratio("3", "20000000000000000000")},
      {"1.0e19", ratio("10000000000000000000", "1")},
      {"1.8e19", ratio("18000000000000000000", "1")},
      {"1.9e19", ratio("19000000000000000000", "1")},
      {"1.0e20", ratio("100000000000000000000", "1")},
      {"12.34e-5", ratio("617", "5000000")},
  };
  for (const Case& c : cases) {
    const auto lexed = Lexer::lex(c.text, Module::User);
    ASSERT_EQ(lexed.tokens[0].kind, TokenKind::Rat) << c.text;
    // The token holds just an index; the value itself is in the `rationals` list of the same lexer
    // result. The kind is asserted first because the index has a meaning only for a rational
    // token.
    EXPECT_EQ(lexed.rationals[lexed.tokens[0].ratIndex].value(), c.value) << c.text;
  }
  // A dot not followed by a digit ends the number; an `e` without digits is a name.
  EXPECT_EQ(kinds("1.x"), (std::vector<TokenKind>{TokenKind::Nat, TokenKind::Dot, TokenKind::Ident, TokenKind::EndOfInput}));
  EXPECT_EQ(kinds("1.5e"), (std::vector<TokenKind>{TokenKind::Rat, TokenKind::Ident, TokenKind::EndOfInput}));
}

TEST(Lexer, MalformedTextIsAParseErrorWithItsPosition) {
  struct Case {
    std::string text;
    ParseError error;
  };
  // An unknown operator is reported as its whole run, so `<>` covers columns 3 to 4. Columns count
  // characters and not bytes, so `∀` takes one column. An unclosed comment is reported where the
  // outermost one starts, since the inner one is closed.
  const std::vector<Case> cases{
      {"x ; y", UnknownSymbol{at(1, 3, 3), ";"}},
      {"a <> b", UnknownSymbol{at(1, 3, 4), "<>"}},
      {"a *- b", UnknownSymbol{at(1, 3, 4), "*-"}},
      {"x\n  ∀ y", UnknownSymbol{at(2, 3, 3), "∀"}},
      {"_x", UnknownSymbol{at(1, 1, 2), "_x"}},
      {"f ? x", UnknownSymbol{at(1, 3, 3), "?"}},
      {"@ x", UnknownSymbol{at(1, 1, 1), "@"}},
      {"\"text\"", UnknownSymbol{at(1, 1, 1), "\""}},
      {"n = 9223372036854775808",
       RawParseError{"Line 1, Column 5: the number 9223372036854775808 is too large: natural literals must fit in a "
                     "signed 64-bit integer"}},
      {"x = 1e3", RawParseError{"Line 1, Column 5: the number 1e3 has an exponent but no decimal point: write 1.0e3"}},
      {"x = 25E-2", RawParseError{"Line 1, Column 5: the number 25E-2 has an exponent but no decimal point: write "
                                  "25.0E-2"}},
      {"x {- open {- nested -} still open",
       RawParseError{"Line 1, Column 3: the block comment starting here is never closed with '-}'"}},
      {"x \xC3\x28", RawParseError{"Line 1, Column 3: the text is not valid UTF-8"}},
      {"x \xED\xA0\x80", RawParseError{"Line 1, Column 3: the text is not valid UTF-8"}},
      {"x \xF0\x9F", RawParseError{"Line 1, Column 3: the text is not valid UTF-8"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lexFailure(c.text), c.error) << c.text;
  // One above the exponent of `1.0e10000`, which the number test accepts. Only the word "exponent"
  // is looked for, so the rest of the message may change freely.
  const ParseError big = lexFailure("1.0e10001");
  ASSERT_TRUE(std::holds_alternative<RawParseError>(big));
  EXPECT_NE(std::get<RawParseError>(big).message.find("exponent"), std::string::npos);
}

// A nest of brackets past twice the nesting limit stops the lexer at the
// bracket that passes it. The count is kept low where a brace pair is
// unclear, so brackets that close never add up to a refusal.
TEST(Lexer, BracketsOpenPastTheNestingBoundAreRefused) {
  // Computed from the library's constant, so the test follows when the limit is changed.
  const std::size_t bound = 2 * maxExpressionDepth;
  auto repeat = [](const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  // The `[` brackets fill columns 1 to `bound` and are all accepted; the `{` after them is the
  // first one too many, at column `bound + 1`.
  EXPECT_EQ(lexFailure(repeat("[", bound) + "{x"),
            ParseError(RawParseError{"Line 1, Column " + std::to_string(bound + 1) + ": " + nestedTooDeeplyText() +
                                     "; split it into smaller definitions"}));
  // Exactly `bound` open brackets are still allowed, which fixes the other side of the limit.
  EXPECT_NO_THROW(Lexer::lex(repeat("(", bound) + "x" + repeat(")", bound), Module::User));
  // Each group opens two braces and closes them with `}}`, which can also be read as one symbol.
  // If that counted as a single close, each group would leave one brace open and `bound + 1`
  // groups would pass the limit, although nothing is really nested that deeply.
  EXPECT_NO_THROW(Lexer::lex(repeat("{a {b}} ", bound + 1) + "{{c}}", Module::User));
}

TEST(Layout, ColumnOneStartsAnItemOutsideBrackets) {
  const std::string text =
      "f : Nat\n"
      "  -> Nat\n"
      "f x = (x\n"
      "+ 1)\n"
      "g = [1,\n"
      "2]\n";
  // Items refer to tokens by index, so the lexer result has to be kept to look them up.
  const auto lexed = Lexer::lex(text, Module::User);
  const auto items = Layout::resolveLayout(lexed.tokens);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(lexed.tokens[items[0].begin].text, "f");
  // The first item is `f : Nat -> Nat`, five tokens over two lines. `end` is exclusive.
  EXPECT_EQ(items[0].end - items[0].begin, 5u);
  EXPECT_EQ(lexed.tokens[items[1].begin].text, "f");
  EXPECT_EQ(lexed.tokens[items[2].begin].text, "g");
  // The last item stops just before the end marker, which belongs to no item.
  EXPECT_EQ(items[2].end, lexed.tokens.size() - 1);
}

} // namespace
} // namespace Torvane::Syntax
