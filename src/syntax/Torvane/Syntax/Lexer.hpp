#pragma once
// The lexer of the surface language: UTF-8 source text to tokens.
//
// Input: the source text. Output: the tokens in order, each with the range of
// its characters (lines and columns from 1, columns counted in code points,
// the end being the last character), ending in one `EndOfInput` token placed
// just after the last character of the text.
//
// Whitespace and comments (`--` to the end of the line, nesting `{-` ... `-}`)
// separate tokens and produce none. Malformed text (invalid UTF-8, an
// unterminated block comment, a natural literal beyond the signed 64-bit
// range, an unknown character or operator run, brackets open more than
// twice `maxExpressionDepth` deep) raises a `ParseErrorException`.
// Token texts are views into the source, which must outlive the tokens.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gmpxx.h>

#include "Torvane/Syntax/Name.hpp"
#include "Torvane/Syntax/Provenance.hpp"

namespace Torvane::Syntax::Lexer {

enum class TokenKind : std::uint8_t {
  Ident,        // a name
  Hole,         // `_`
  NamedHole,    // `?name`; the text is the name without `?`
  Nat,          // a natural literal; value in `natValue`
  Rat,          // a decimal literal; value in `LexedSource::rationals[ratIndex]`
  Annotation,   // `@name`; the text includes the `@`
  Irrelevant,   // `@0`
  BuiltinName,  // a builtin type, type class or function name
  // Reserved words.
  KwForall, KwExists, KwForeach, KwForallT, KwIn, KwLet, KwIf, KwThen, KwElse,
  KwType,       // `type` (a type synonym)
  KwUniverse,   // `Type`
  KwTrue, KwFalse, KwNil, KwNot, KwAnd, KwOr,
  // Brackets and punctuation.
  LParen, RParen, LBracket, RBracket, LBrace, RBrace, LBrace2, RBrace2,
  Comma, Dot, Colon, Equals, Backslash,
  // Operators.
  Arrow, FatArrow, ColonColon, Plus, Minus, Star, Slash, Caret, Bang,
  EqEq, NotEq, Le, Lt, Ge, Gt,
  EndOfInput,
};

struct Token {
  TokenKind kind = TokenKind::EndOfInput;
  Range range;
  std::string_view text;
  std::int64_t natValue = 0;
  std::uint32_t ratIndex = 0;
};

// The value of a decimal literal: numerator / denominator, in lowest terms,
// when both fit in 64 bits (nearly every literal), else `big`. Small values
// are kept without GMP, which allocates for every number.
struct DecimalValue {
  std::uint64_t numerator = 0;
  std::uint64_t denominator = 1;
  std::unique_ptr<const mpq_class> big;

  mpq_class value() const;
};

struct LexedSource {
  std::vector<Token> tokens;            // ends with `EndOfInput`
  std::vector<DecimalValue> rationals;  // the values of the decimal literals
};

// Lexes the whole text. The module goes into the provenance of errors.
LexedSource lex(std::string_view source, Module module);

// A short description of a token for parser messages, e.g. "'then'",
// "the name 'foo'", "the end of the input".
std::string describeToken(const Token& token);

// Whether a word is reserved (a keyword or a builtin name).
bool isReservedWord(std::string_view word);

// The builtin names and the keywords that stand for values (`True`,
// `False`, `nil`, `Type`): what a name in an expression may have been meant
// to be besides the declarations and variables in scope.
std::vector<std::string_view> builtinValueNames();

// Exponents of decimal literals beyond this magnitude are refused, so that a
// short literal cannot ask for an astronomically large exact rational.
inline constexpr std::int64_t maxDecimalExponent = 10000;

} // namespace Torvane::Syntax::Lexer
