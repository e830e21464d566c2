/*
 * Turns the text given for a parameter into a literal of its declared type, in two stages: the
 * type selects a reader and, for an index, a bound; then the text is looked up and read. Truth
 * values and integers go through `wholeText`, which strips the surroundings and hands its `Cursor`
 * to a core that reads just the value. Rationals have a scanner of their own, which takes neither
 * leading white space nor parentheses. A reader reports failure as an empty optional, and
 * `parseParameterValue` turns that into a compile error naming the expected type.
 */
#include "Torvane/Compile/ExpandResources/Parameter.hpp"

#include <limits>
#include <string>

#include "Torvane/Compile/ExpandResources/Errors.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Expr/BuiltinInterface/Patterns.hpp"

namespace Torvane::Compile::ExpandResources::Parameter {

using namespace Torvane::Expr::BuiltinInterface;
using Syntax::Builtin;
using Syntax::BuiltinType;
using Torvane::Prelude::Doc;
using V = Torvane::Expr::Normalised::Value<Builtin>;
using Glued = Torvane::Expr::Normalised::GluedExpr<Builtin>;

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A cursor over the text.
struct Cursor {
  std::string_view text;
  std::size_t at = 0;

  // Equality is enough because every advance is checked first, so `at` never passes the end of the
  // text.
  bool done() const { return at == text.size(); }
  // The end reads as '\0', which is neither a digit nor a sign, so the numeral loops stop there
  // without a bounds check of their own.
  char peek() const { return done() ? '\0' : text[at]; }
  void skipSpace() {
    while (!done() && isSpace(text[at])) ++at;
  }
  bool eat(char c) {
    if (peek() != c) return false;
    ++at;
    return true;
  }
};

// Runs `core` on the text inside white space and any number of pairs of
// parentheses; the whole text must be consumed.
template <class T, class F>
std::optional<T> wholeText(std::string_view text, F&& core) {
  Cursor c{text};
  c.skipSpace();
  // Exactly as many closing parentheses must follow as were opened: "((5)" fails for want of the
  // second one, and "(5))" fails because one is left over.
  std::size_t depth = 0;
  while (c.eat('(')) {
    ++depth;
    c.skipSpace();
  }
  std::optional<T> value = core(c);
  if (!value) return std::nullopt;
  c.skipSpace();
  for (; depth > 0; --depth) {
    if (!c.eat(')')) return std::nullopt;
    c.skipSpace();
  }
  if (!c.done()) return std::nullopt;
  return value;
}

// Gives -1 also for a digit too large for the base, which ends the numeral there: "0o18" reads as
// 1, and `wholeText` then refuses the remaining "8".
int digitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  return v >= 0 && v < base ? v : -1;
}

// An optionally negative numeral; none when it leaves the signed 64-bit
// range.
std::optional<std::int64_t> integerCore(Cursor& c) {
  const bool negative = c.eat('-');
  if (negative) c.skipSpace();
  int base = 10;
  if (c.peek() == '0' && c.at + 2 <= c.text.size()) {
    const char marker = c.at + 1 < c.text.size() ? c.text[c.at + 1] : '\0';
    const int markerBase = (marker == 'x' || marker == 'X') ? 16 : (marker == 'o' || marker == 'O') ? 8 : 0;
    // The prefix counts only when a digit of its base follows. Otherwise the numeral is the
    // decimal 0 and the marker stays unread, so "0x" alone is refused by `wholeText`.
    if (markerBase != 0 && c.at + 2 < c.text.size() && digitValue(c.text[c.at + 2], markerBase) >= 0) {
      base = markerBase;
      c.at += 2;
    }
  }
  if (digitValue(c.peek(), base) < 0) return std::nullopt;
  // The magnitude may reach 2^63 only for a negative number.
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1U : 0U);
  std::uint64_t magnitude = 0;
  for (int d; (d = digitValue(c.peek(), base)) >= 0; ++c.at) {
    const auto digit = static_cast<std::uint64_t>(d);
    // Tested before multiplying, so the arithmetic itself cannot overflow. For 9223372036854775808
    // the last step has magnitude 922337203685477580 and digit 8: the positive limit allows only
    // 922337203685477579 and refuses it, while the negative limit, one higher, lets it pass.
    if (magnitude > (limit - digit) / static_cast<std::uint64_t>(base)) return std::nullopt;
    magnitude = magnitude * static_cast<std::uint64_t>(base) + digit;
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // Negated while still unsigned, since 2^63 has no positive signed counterpart; the conversion
  // then gives the smallest 64-bit integer.
  return static_cast<std::int64_t>(0U - magnitude);
}

// Matches a prefix only, in this exact case; "Trueish" gets past here and is refused by
// `wholeText` for its leftover text.
std::optional<bool> boolCore(Cursor& c) {
  for (const auto& [word, value] : {std::pair<std::string_view, bool>{"True", true}, {"False", false}}) {
    if (c.text.substr(c.at, word.size()) == word) {
      c.at += word.size();
      return value;
    }
  }
  return std::nullopt;
}

[[noreturn]] void unparsable(const Core::DeclProvenance& decl, const std::string& text, BuiltinType type) {
  Error::throwCompileError(Error::ParameterValueUnparsable{decl, text, type});
}

} // namespace

std::optional<bool> readBoolText(std::string_view text) { return wholeText<bool>(text, boolCore); }

std::optional<std::int64_t> readIntegerText(std::string_view text) {
  return wholeText<std::int64_t>(text, integerCore);
}

// Gathers all digits into one integer and counts those after the point, then scales by a power of
// ten. "-1.25e1" gives digits 125, fraction length 2 and exponent 1, hence scale -1 and -125/10,
// which reduces to -25/2.
std::optional<mpq_class> readRationalText(std::string_view text) {
  Cursor c{text};
  bool negative = false;
  if (c.peek() == '+' || c.peek() == '-') negative = text[c.at++] == '-';
  std::string digits;
  while (!c.done() && c.peek() >= '0' && c.peek() <= '9') digits += text[c.at++];
  if (digits.empty()) return std::nullopt;
  std::size_t fractionLength = 0;
  if (c.peek() == '.' && c.at + 1 < text.size() && text[c.at + 1] >= '0' && text[c.at + 1] <= '9') {
    ++c.at;
    while (!c.done() && c.peek() >= '0' && c.peek() <= '9') {
      digits += text[c.at++];
      ++fractionLength;
    }
  }
  // Integer and fraction digits count together, leading zeros included.
  if (digits.size() > maxRationalDigits) return std::nullopt;
  std::int64_t exponent = 0;
  const std::size_t mantissaEnd = c.at;
  if (c.peek() == 'e' || c.peek() == 'E') {
    // `k` looks ahead, and `c.at` follows only once an exponent digit is found, so a bare "e" or
    // "e+" is left for the check of the trailing text.
    std::size_t k = c.at + 1;
    bool expNegative = false;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) expNegative = text[k++] == '-';
    if (k < text.size() && text[k] >= '0' && text[k] <= '9') {
      for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k) {
        exponent = exponent * 10 + (text[k] - '0');
        // Checked after every digit, so the exponent stays below 41000 however many digits follow.
        if (exponent > maxRationalExponent) return std::nullopt;
      }
      if (expNegative) exponent = -exponent;
      c.at = k;
    }
  }
  // Nothing may follow the number but white space, or, right after its
  // digits, a point or an exponent marker left without digits ("3.", "3e"
  // read as 3): any other text after it ("1/3", "0.5.1", "2x") would
  // silently stand for another value than the one meant.
  std::string_view rest = text.substr(c.at);
  while (!rest.empty() && isSpace(rest.back())) rest.remove_suffix(1);
  if (!rest.empty()) {
    // After a complete exponent no dangling marker is allowed: "2e3." is refused.
    if (c.at != mantissaEnd) return std::nullopt;
    // Only one leftover is dropped, the point or the exponent marker, so "3.e5" is refused.
    if (rest.front() == '.' && fractionLength == 0) rest.remove_prefix(1);
    else if (rest.front() == 'e' || rest.front() == 'E') {
      rest.remove_prefix(1);
      if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
    }
    if (!rest.empty()) return std::nullopt;
  }
  // The explicit base keeps leading zeros from being taken for an octal prefix.
  mpz_class mantissa(digits, 10);
  if (negative) mantissa = -mantissa;
  // With both limits above, the scale lies between -8191 and 4096, which bounds the power computed
  // next.
  const std::int64_t scale = exponent - static_cast<std::int64_t>(fractionLength);
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(scale < 0 ? -scale : scale));
  mpq_class value = scale >= 0 ? mpq_class(mantissa * power) : mpq_class(mantissa, power);
  // GMP expects rationals in lowest terms, and the two-argument constructor does not reduce:
  // "1.50" arrives here as 150/100 and leaves as 3/2.
  value.canonicalize();
  return value;
}

V parseParameterValue(const Core::ExpansionContext& ctx, const Torvane::Resource::ResourceMap& values,
                      const Core::DeclProvenance& decl, const Glued& type) {
  const V& t = type.normalised;
  enum class Reader { Bool, Nat, Int, Rat, Index };
  Reader reader = Reader::Bool;
  std::int64_t bound = 0;
  if (VBoolType::match(t)) {
    reader = Reader::Bool;
  } else if (VNatType::match(t)) {
    reader = Reader::Nat;
  } else if (VIntType::match(t)) {
    reader = Reader::Int;
  } else if (VRatType::match(t)) {
    reader = Reader::Rat;
  } else if (auto size = VIndexType::match(t)) {
    if (auto n = VNatLiteral::match(*size)) {
      reader = Reader::Index;
      bound = *n;
    } else if (auto x = size->asFreeVar(); x && ctx.isInferableParameter(x->identifier)) {
      Error::throwCompileError(Error::ParameterTypeInferableParameterIndex{decl, x->identifier});
    } else {
      Error::throwCompileError(Error::ParameterTypeVariableSizeIndex{decl, type});
    }
  } else {
    Error::compilerDeveloperError(Doc("Invalid parameter type") + " " +
                                  Torvane::Prelude::squotes(Print::prettyVerbose(t)) + " " +
                                  "should have been caught during type-checking");
  }

  auto given = values.find(decl.identifier.name);
  if (given == values.end())
    Error::throwCompileError(Error::ResourceNotProvided{decl, Torvane::Resource::ExternalResource::Parameter});
  const std::string& text = given->second;

  switch (reader) {
  case Reader::Bool: {
    auto b = readBoolText(text);
    if (!b) unparsable(decl, text, BuiltinType::Bool);
    return VBoolLiteral::build<Builtin>(*b);
  }
  case Reader::Nat: {
    auto v = readIntegerText(text);
    if (!v) unparsable(decl, text, BuiltinType::Nat);
    // The integer reader accepts a minus sign, so "-3" parses and gets this more specific error.
    if (*v < 0) Error::throwCompileError(Error::ParameterValueInvalidNat{decl, *v});
    return VNatLiteral::build<Builtin>(*v);
  }
  case Reader::Int: {
    auto v = readIntegerText(text);
    if (!v) unparsable(decl, text, BuiltinType::Int);
    return VIntLiteral::build<Builtin>(*v);
  }
  case Reader::Rat: {
    auto r = readRationalText(text);
    if (!r) unparsable(decl, text, BuiltinType::Rat);
    return VRatLiteral::build<Builtin>(*r);
  }
  // The other cases return or raise, so the code after the switch serves indices alone.
  case Reader::Index: break;
  }
  auto v = readIntegerText(text);
  if (!v) unparsable(decl, text, BuiltinType::Index);
  // A bound of 3 admits 0, 1 and 2; a bound of 0 admits nothing.
  if (*v < 0 || *v >= bound) Error::throwCompileError(Error::ParameterValueInvalidIndex{decl, *v, bound});
  return VIndexLiteral::build<Builtin>(*v);
}

} // namespace Torvane::Compile::ExpandResources::Parameter
