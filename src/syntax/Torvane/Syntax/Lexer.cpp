#include "Torvane/Syntax/Lexer.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

#include "Torvane/Syntax/Parse.hpp"
#include "Torvane/Syntax/ParseError.hpp"

namespace Torvane::Syntax::Lexer {
namespace {

struct Word {
  std::string_view text;
  TokenKind kind;
};

constexpr std::array keywords{
    Word{"forall", TokenKind::KwForall}, Word{"exists", TokenKind::KwExists},
    Word{"foreach", TokenKind::KwForeach}, Word{"forallT", TokenKind::KwForallT},
    Word{"in", TokenKind::KwIn},           Word{"let", TokenKind::KwLet},
    Word{"if", TokenKind::KwIf},           Word{"then", TokenKind::KwThen},
    Word{"else", TokenKind::KwElse},       Word{"type", TokenKind::KwType},
    Word{"Type", TokenKind::KwUniverse},   Word{"True", TokenKind::KwTrue},
    Word{"False", TokenKind::KwFalse},     Word{"nil", TokenKind::KwNil},
    Word{"not", TokenKind::KwNot},         Word{"and", TokenKind::KwAnd},
    Word{"or", TokenKind::KwOr},
};

constexpr std::string_view builtinNames[] = {
    // types
    "Unit", "Bool", "Nat", "Int", "Rat", "Index", "List", "Vector",
    // type classes
    "HasEq", "HasNotEq", "HasLeq", "HasLt", "HasGeq", "HasGt", "HasForall", "HasExists", "HasAdd", "HasSub",
    "HasMul", "HasDiv", "HasNeg", "HasMap", "HasFold", "HasForallIn", "HasExistsIn", "HasNatLits",
    "HasRatLits", "HasVecLits",
    // functions
    "map", "fold", "zipWith", "indices", "min", "max"};

// The operator symbols made of operator characters.
constexpr std::array operators{
    Word{":", TokenKind::Colon},   Word{"=", TokenKind::Equals},      Word{"->", TokenKind::Arrow},
    Word{"=>", TokenKind::FatArrow}, Word{"::", TokenKind::ColonColon}, Word{"+", TokenKind::Plus},
    Word{"-", TokenKind::Minus},   Word{"*", TokenKind::Star},        Word{"/", TokenKind::Slash},
    Word{"^", TokenKind::Caret},   Word{"!", TokenKind::Bang},        Word{"==", TokenKind::EqEq},
    Word{"!=", TokenKind::NotEq},  Word{"<=", TokenKind::Le},         Word{"<", TokenKind::Lt},
    Word{">=", TokenKind::Ge},     Word{">", TokenKind::Gt},
};

// Characters that combine into operator runs (maximal munch).
bool isOperatorChar(char32_t c) {
  switch (c) {
  case ':': case '=': case '-': case '>': case '<': case '+': case '*': case '/': case '^': case '!':
  case '|': case '&': case '%': case '$': case '~': case '#':
    return true;
  default:
    return false;
  }
}

// Letters: ASCII letters and the letters of the Latin-1 supplement, Latin
// extended, IPA, Greek and Cyrillic blocks.
bool isLetter(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  if (c < 0xC0) return false;
  if (c <= 0x2AF) return c != 0xD7 && c != 0xF7;
  if (c >= 0x370 && c <= 0x3FF) return c != 0x37E && c != 0x387 && c != 0x375;
  if (c >= 0x400 && c <= 0x52F) return !(c >= 0x482 && c <= 0x489);
  return false;
}
bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isIdentChar(char32_t c) { return isLetter(c) || isDigit(c) || c == '_' || c == '\''; }

class Lexer {
public:
  Lexer(std::string_view src, Module module) : src_(src), module_(module) {}

  LexedSource run() {
    // Lines and columns are counted in 32 bits. Files are read with a far
    // smaller limit; a text from elsewhere that large is refused here.
    if (src_.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      failAt(Position{1, 1}, "the text is too long (2 GiB or more)");
    // A leading byte-order mark is not part of the text.
    if (src_.substr(0, 3) == "\xEF\xBB\xBF") offset_ = 3;
    // Typical text has a token every three or four bytes; reserving avoids
    // copying the token vector as it grows.
    out_.tokens.reserve(src_.size() / 3 + 1);
    for (;;) {
      skipSpaceAndComments();
      if (offset_ >= src_.size()) break;
      lexToken();
    }
    Token eof;
    eof.kind = TokenKind::EndOfInput;
    eof.range = Range{Position{line_, column_}, Position{line_, column_}};
    out_.tokens.push_back(eof);
    return std::move(out_);
  }

private:
  std::string_view src_;
  Module module_;
  std::size_t offset_ = 0;
  // `run` refuses a text of 2^31 characters or more.
  std::int32_t line_ = 1;
  std::int32_t column_ = 1;
  LexedSource out_;
  // Brackets open at this point, counted low where it is unclear: `{{` is
  // one and `}}` closes two, and the count never goes below zero.
  std::size_t openBrackets_ = 0;

  Position here() const { return Position{line_, column_}; }

  [[noreturn]] void failAt(Position pos, const std::string& message) const {
    throwRawParseError(pos, message);
  }

  // Each open bracket is one of the parser's open constructs, so past twice
  // the nesting limit the parser refuses the text at this very bracket or
  // before it. Refusing it here spares lexing the rest of a huge nest.
  void openBracket(Position at) {
    if (++openBrackets_ > 2 * maxExpressionDepth) throwNestedTooDeeply(at);
  }
  void closeBrackets(std::size_t n) { openBrackets_ -= std::min(n, openBrackets_); }

  // Decodes the code point at `at` and its byte length; fails on invalid
  // UTF-8 (overlong forms, surrogates, values beyond U+10FFFF, truncation).
  std::pair<char32_t, std::size_t> decodeAt(std::size_t at, Position pos) const {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(src_[i]); };
    const unsigned char b0 = byte(at);
    if (b0 < 0x80) return {b0, 1};
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else failAt(pos, "the text is not valid UTF-8");
    if (at + len > src_.size()) failAt(pos, "the text is not valid UTF-8");
    for (std::size_t i = 1; i < len; ++i) {
      const unsigned char b = byte(at + i);
      if ((b & 0xC0) != 0x80) failAt(pos, "the text is not valid UTF-8");
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) failAt(pos, "the text is not valid UTF-8");
    return {cp, len};
  }

  char32_t peekChar(std::size_t ahead = 0) const {
    // Only used to look at ASCII characters; a non-ASCII byte never equals
    // the characters compared against.
    const std::size_t at = offset_ + ahead;
    return at < src_.size() ? static_cast<unsigned char>(src_[at]) : 0;
  }

  // Advances over one code point, keeping the line and column.
  void advance() {
    const unsigned char b = static_cast<unsigned char>(src_[offset_]);
    if (b == '\n') {
      ++offset_;
      ++line_;
      column_ = 1;
      return;
    }
    const auto [cp, len] = decodeAt(offset_, here());
    (void)cp;
    offset_ += len;
    ++column_;
  }

  void skipSpaceAndComments() {
    while (offset_ < src_.size()) {
      const char32_t c = peekChar();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        advance();
      } else if (c == '-' && peekChar(1) == '-') {
        while (offset_ < src_.size() && peekChar() != '\n') advance();
      } else if (c == '{' && peekChar(1) == '-') {
        skipBlockComment();
      } else {
        return;
      }
    }
  }

  void skipBlockComment() {
    const Position start = here();
    std::int64_t depth = 0;
    while (offset_ < src_.size()) {
      if (peekChar() == '{' && peekChar(1) == '-') {
        advance();
        advance();
        ++depth;
      } else if (peekChar() == '-' && peekChar(1) == '}') {
        advance();
        advance();
        if (--depth == 0) return;
      } else {
        advance();
      }
    }
    failAt(start, "the block comment starting here is never closed with '-}'");
  }

  Token& push(TokenKind kind, Position start, std::size_t startOffset) {
    Token t;
    t.kind = kind;
    t.range = Range{start, Position{line_, column_ - 1}};
    t.text = src_.substr(startOffset, offset_ - startOffset);
    out_.tokens.push_back(t);
    return out_.tokens.back();
  }

  // Consumes a run of identifier characters (letters, digits, `_`, `'`).
  void identRun() {
    while (offset_ < src_.size()) {
      const auto [cp, len] = decodeAt(offset_, here());
      (void)len;
      if (!isIdentChar(cp)) return;
      advance();
    }
  }

  void lexToken() {
    const Position start = here();
    const std::size_t startOffset = offset_;
    const auto [cp, len] = decodeAt(offset_, start);
    (void)len;

    if (isLetter(cp)) {
      identRun();
      const std::string_view word = src_.substr(startOffset, offset_ - startOffset);
      TokenKind kind = TokenKind::Ident;
      for (const Word& w : keywords)
        if (w.text == word) kind = w.kind;
      if (kind == TokenKind::Ident && std::find(std::begin(builtinNames), std::end(builtinNames), word) != std::end(builtinNames))
        kind = TokenKind::BuiltinName;
      push(kind, start, startOffset);
      return;
    }
    if (cp == '_') {
      identRun();
      if (offset_ - startOffset == 1) {
        push(TokenKind::Hole, start, startOffset);
        return;
      }
      unknownSymbol(start, startOffset);
    }
    if (isDigit(cp)) {
      lexNumber(start, startOffset);
      return;
    }
    switch (cp) {
    case '(': advance(); openBracket(start); push(TokenKind::LParen, start, startOffset); return;
    case ')': advance(); closeBrackets(1); push(TokenKind::RParen, start, startOffset); return;
    case '[': advance(); openBracket(start); push(TokenKind::LBracket, start, startOffset); return;
    case ']': advance(); closeBrackets(1); push(TokenKind::RBracket, start, startOffset); return;
    case ',': advance(); push(TokenKind::Comma, start, startOffset); return;
    case '.': advance(); push(TokenKind::Dot, start, startOffset); return;
    case '\\': advance(); push(TokenKind::Backslash, start, startOffset); return;
    case '{':
      advance();
      openBracket(start);
      if (peekChar() == '{' && peekChar(1) != '-') {
        advance();
        push(TokenKind::LBrace2, start, startOffset);
      } else {
        push(TokenKind::LBrace, start, startOffset);
      }
      return;
    case '}':
      advance();
      if (peekChar() == '}') {
        advance();
        closeBrackets(2);
        push(TokenKind::RBrace2, start, startOffset);
      } else {
        closeBrackets(1);
        push(TokenKind::RBrace, start, startOffset);
      }
      return;
    case '?': {
      advance();
      const std::size_t nameStart = offset_;
      identRun();
      if (offset_ == nameStart) unknownSymbol(start, startOffset);
      Token& t = push(TokenKind::NamedHole, start, startOffset);
      t.text = src_.substr(nameStart, offset_ - nameStart);
      return;
    }
    case '@': {
      advance();
      const std::size_t nameStart = offset_;
      const bool startsWithLetter = offset_ < src_.size() && isLetter(decodeAt(offset_, here()).first);
      identRun();
      const std::string_view word = src_.substr(nameStart, offset_ - nameStart);
      if (word == "0") {
        push(TokenKind::Irrelevant, start, startOffset);
      } else if (startsWithLetter) {
        push(TokenKind::Annotation, start, startOffset);
      } else {
        unknownSymbol(start, startOffset);
      }
      return;
    }
    default:
      break;
    }
    if (isOperatorChar(cp)) {
      // A run stops before `--`, which starts a comment.
      while (offset_ < src_.size() && isOperatorChar(peekChar()) && !(peekChar() == '-' && peekChar(1) == '-'))
        advance();
      const std::string_view run = src_.substr(startOffset, offset_ - startOffset);
      for (const Word& w : operators) {
        if (w.text == run) {
          push(w.kind, start, startOffset);
          return;
        }
      }
      unknownSymbol(start, startOffset);
    }
    // Any other character is unknown on its own.
    advance();
    unknownSymbol(start, startOffset);
  }

  // The symbol is kept in a printable form: it is echoed in messages, and a
  // terminal must never receive a control sequence from a specification.
  [[noreturn]] void unknownSymbol(Position start, std::size_t startOffset) {
    const Range range{start, Position{line_, column_ - 1}};
    throwParseError(UnknownSymbol{Provenance{range, module_}, printableSymbol(src_.substr(startOffset, offset_ - startOffset))});
  }

  // Control characters (C0, DEL and C1) written as "\xNN"; everything else
  // (valid UTF-8, as the lexer checked) unchanged.
  static std::string printableSymbol(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      unsigned code = c;
      std::size_t width = 1;
      // C1 controls are U+0080..U+009F: the two bytes C2 80..C2 9F.
      if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
        code = static_cast<unsigned char>(text[i + 1]);
        width = 2;
      }
      if (code < 0x20 || code == 0x7F || (width == 2)) {
        static constexpr char hex[] = "0123456789ABCDEF";
        out += "\\x";
        out += hex[code >> 4];
        out += hex[code & 0xF];
        i += width - 1;
      } else {
        out += static_cast<char>(c);
      }
    }
    return out;
  }

  void lexNumber(Position start, std::size_t startOffset) {
    while (offset_ < src_.size() && isDigit(peekChar())) advance();
    const std::string_view whole = src_.substr(startOffset, offset_ - startOffset);
    // An exponent needs a decimal point: read otherwise, 1e3 would be the
    // number 1 applied to a name e3.
    if (const char32_t e = peekChar(); e == 'e' || e == 'E') {
      const std::size_t sign = peekChar(1) == '+' || peekChar(1) == '-' ? 1 : 0;
      if (isDigit(peekChar(1 + sign))) {
        std::size_t end = offset_ + 1 + sign;
        while (end < src_.size() && src_[end] >= '0' && src_[end] <= '9') ++end;
        const std::string written(src_.substr(startOffset, end - startOffset));
        failAt(start, "the number " + written + " has an exponent but no decimal point: write " +
                          std::string(whole) + ".0" + written.substr(whole.size()));
      }
    }
    if (!(peekChar() == '.' && isDigit(peekChar(1)))) {
      std::int64_t value = 0;
      for (char c : whole) {
        const int d = c - '0';
        if (value > (std::numeric_limits<std::int64_t>::max() - d) / 10)
          failAt(start, "the number " + std::string(whole) +
                            " is too large: natural literals must fit in a signed 64-bit integer");
        value = value * 10 + d;
      }
      Token& t = push(TokenKind::Nat, start, startOffset);
      t.natValue = value;
      return;
    }
    advance();  // the '.'
    const std::size_t fracStart = offset_;
    while (offset_ < src_.size() && isDigit(peekChar())) advance();
    const std::string_view frac = src_.substr(fracStart, offset_ - fracStart);

    std::int64_t exponent = 0;
    const char32_t e = peekChar();
    if (e == 'e' || e == 'E') {
      std::size_t ahead = 1;
      bool negative = false;
      if (peekChar(1) == '+' || peekChar(1) == '-') {
        negative = peekChar(1) == '-';
        ahead = 2;
      }
      if (isDigit(peekChar(ahead))) {
        for (std::size_t i = 0; i < ahead; ++i) advance();
        while (offset_ < src_.size() && isDigit(peekChar())) {
          exponent = exponent * 10 + (peekChar() - '0');
          if (exponent > maxDecimalExponent)
            failAt(start, "the exponent of the decimal literal " +
                              std::string(src_.substr(startOffset, offset_ + 1 - startOffset)) +
                              "... is too large (at most " + std::to_string(maxDecimalExponent) + ")");
          advance();
        }
        if (negative) exponent = -exponent;
      }
    }

    // The value is (whole.frac) * 10^exponent, exactly.
    const std::int64_t scale = exponent - static_cast<std::int64_t>(frac.size());
    DecimalValue value;
    if (!smallDecimal(whole, frac, scale, value)) {
      mpz_class numerator(std::string(whole) + std::string(frac), 10);
      mpz_class denominator = 1;
      mpz_class power;
      mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(scale < 0 ? -scale : scale));
      if (scale < 0) denominator = power;
      else numerator *= power;
      auto big = std::make_unique<mpq_class>(numerator, denominator);
      big->canonicalize();
      value.big = std::move(big);
    }

    Token& t = push(TokenKind::Rat, start, startOffset);
    t.ratIndex = static_cast<std::uint32_t>(out_.rationals.size());
    out_.rationals.push_back(std::move(value));
  }

  // The decimal with digits `whole` and `frac` times 10^scale into `value`
  // in lowest terms, when its digits and its power of ten fit in 64 bits
  // (as nearly every literal's do): reduced by machine arithmetic, without
  // GMP. False, with `value` untouched, otherwise.
  static bool smallDecimal(std::string_view whole, std::string_view frac, std::int64_t scale, DecimalValue& value) {
    constexpr std::size_t maxDigits = 19;  // 10^19 - 1 < 2^64
    if (whole.size() + frac.size() > maxDigits || scale > std::int64_t{maxDigits} ||
        scale < -std::int64_t{maxDigits})
      return false;
    std::uint64_t numerator = 0;
    for (char c : whole) numerator = numerator * 10 + static_cast<std::uint64_t>(c - '0');
    for (char c : frac) numerator = numerator * 10 + static_cast<std::uint64_t>(c - '0');
    std::uint64_t power = 1;
    for (std::int64_t i = 0; i < (scale < 0 ? -scale : scale); ++i) power *= 10;
    std::uint64_t denominator = 1;
    if (scale < 0) {
      denominator = power;
    } else if (__builtin_mul_overflow(numerator, power, &numerator)) {
      return false;
    }
    const std::uint64_t divisor = std::gcd(numerator, denominator);
    value.numerator = numerator / divisor;
    value.denominator = denominator / divisor;
    return true;
  }
};

} // namespace

LexedSource lex(std::string_view source, Module module) { return Lexer(source, module).run(); }

mpq_class DecimalValue::value() const {
  if (big) return *big;
  static_assert(sizeof(unsigned long) == sizeof(std::uint64_t));
  mpq_class q;
  mpz_set_ui(q.get_num_mpz_t(), static_cast<unsigned long>(numerator));
  mpz_set_ui(q.get_den_mpz_t(), static_cast<unsigned long>(denominator));
  return q;
}

bool isReservedWord(std::string_view word) {
  for (const Word& w : keywords)
    if (w.text == word) return true;
  return std::find(std::begin(builtinNames), std::end(builtinNames), word) != std::end(builtinNames);
}

std::vector<std::string_view> builtinValueNames() {
  std::vector<std::string_view> out(std::begin(builtinNames), std::end(builtinNames));
  for (const Word& w : keywords)
    if (w.kind == TokenKind::KwTrue || w.kind == TokenKind::KwFalse || w.kind == TokenKind::KwNil ||
        w.kind == TokenKind::KwUniverse)
      out.push_back(w.text);
  return out;
}

std::string describeToken(const Token& token) {
  switch (token.kind) {
  case TokenKind::EndOfInput: return "the end of the input";
  case TokenKind::Ident: return "the name '" + std::string(token.text) + "'";
  case TokenKind::Nat:
  case TokenKind::Rat: return "the number " + std::string(token.text);
  case TokenKind::NamedHole: return "the hole '?" + std::string(token.text) + "'";
  case TokenKind::Annotation: return "the annotation '" + std::string(token.text) + "'";
  default: return "'" + std::string(token.text) + "'";
  }
}

} // namespace Torvane::Syntax::Lexer
