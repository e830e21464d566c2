/*
 * Checks and converts parsed `Json` values into texts, exact integers and rationals, and turns
 * failures into exceptions with uniform messages. The kind and member checks run through two
 * shared helpers that take an optional path: with a path the error is a `JsonLocatedError`,
 * without one a plain `JsonDecodeError`. Numbers pass from `readInteger` to `integerValue`, which
 * reports a problem as a value instead of throwing; `readInt64` and `readRational` build on
 * `readInteger`. A `JsonPath` is a chain of steps linked from the last back to the first, so it is
 * reversed wherever it is read from the root.
 */
#include "Torvane/Prelude/JsonReader.hpp"

#include <limits>

namespace Torvane::Prelude {

// The raw step pointers stay valid because `relative` holds its chain throughout. An empty
// `relative` gives a copy of this path.
JsonPath JsonPath::then(const JsonPath& relative) const {
  std::vector<const Step*> steps;
  for (const Step* s = relative.last_.get(); s; s = s->parent.get()) steps.push_back(s);
  JsonPath out = *this;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) out = out.step((*it)->text);
  return out;
}

// Step texts are joined without a separator, so each must carry its own punctuation; the empty
// path is "$".
std::string JsonPath::render() const {
  std::vector<const Step*> steps;
  for (const Step* s = last_.get(); s; s = s->parent.get()) steps.push_back(s);
  std::string out = "$";
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) out += (*it)->text;
  return out;
}

// The base is initialized before the members, so the message is built while `path` and `reason`
// still hold their contents; the moves come after.
JsonLocatedError::JsonLocatedError(JsonPath path, std::string reason)
    : JsonDecodeError("Error in " + path.render() + ": " + reason),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

namespace JsonReader {

std::string failedText(std::string_view context, std::string_view reason) {
  if (context.empty()) return std::string(reason);
  return "parsing " + std::string(context) + " failed, " + std::string(reason);
}

std::string kindMismatch(std::string_view expected, const Json& found) {
  return "expected " + std::string(expected) + ", but encountered " + std::string(found.kindName());
}

std::string keyNotFound(std::string_view key) { return "key \"" + std::string(key) + "\" not found"; }

void fail(std::string reason) { throw JsonDecodeError(std::move(reason)); }

void failAt(const JsonPath& at, std::string reason) { throw JsonLocatedError(at, std::move(reason)); }

namespace {

// Must give the same names as `Json::kindName`, since a mismatch message takes the expected kind
// from here and the found kind from there.
std::string_view kindName(Json::Kind kind) {
  switch (kind) {
  case Json::Kind::Null: return "Null";
  case Json::Kind::Bool: return "Boolean";
  case Json::Kind::Number: return "Number";
  case Json::Kind::String: return "String";
  case Json::Kind::Array: return "Array";
  case Json::Kind::Object: return "Object";
  }
  return "Null";
}

// Unlocated when `at` is null.
[[noreturn]] void raise(const JsonPath* at, std::string reason) {
  if (at) failAt(*at, std::move(reason));
  fail(std::move(reason));
}

void checkKind(const Json& value, Json::Kind kind, std::string_view context, const JsonPath* at) {
  if (value.kind() != kind) raise(at, failedText(context, kindMismatch(kindName(kind), value)));
}

// `Json::member` gives null for an absent key and for a non-object alike, so a caller wanting a
// kind error must check the kind first. The returned reference points into the object's node and
// lasts no longer than that node.
const Json& memberOrFail(const Json& object, std::string_view key, std::string_view context, const JsonPath* at,
                         NullMember null) {
  const Json* member = object.member(key);
  if (!member || (null == NullMember::Missing && member->isNull())) raise(at, failedText(context, keyNotFound(key)));
  return *member;
}

} // namespace

void requireKind(const Json& value, Json::Kind kind, std::string_view context) {
  checkKind(value, kind, context, nullptr);
}
void requireKind(const Json& value, Json::Kind kind, std::string_view context, const JsonPath& at) {
  checkKind(value, kind, context, &at);
}

const Json& requireMember(const Json& object, std::string_view key, std::string_view context, NullMember null) {
  return memberOrFail(object, key, context, nullptr, null);
}
const Json& requireMember(const Json& object, std::string_view key, std::string_view context, const JsonPath& at,
                          NullMember null) {
  return memberOrFail(object, key, context, &at, null);
}

std::string readText(const Json& value) {
  requireKind(value, Json::Kind::String, "Text");
  return value.asString();
}
// The check comes first because `asString` would throw an error without the path.
std::string readText(const Json& value, const JsonPath& at) {
  requireKind(value, Json::Kind::String, "Text", at);
  return value.asString();
}

// Accepts any spelling of a whole number: "1.50e2" has mantissa "150", two fraction digits and
// exponent 2; without its trailing zero the mantissa is 15 and the scale 2 - 2 + 1 = 1, giving
// 150.
std::variant<mpz_class, IntegerProblem> integerValue(const std::string& t, const IntegerBounds& bounds) {
  if (t.size() > bounds.maxTextLength) return IntegerProblem::TextTooLong;
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // -?int(.frac)?([eE][+-]?digits)?
  std::size_t i = 0;
  const bool negative = i < t.size() && t[i] == '-';
  if (negative) ++i;
  std::string mantissa;
  while (i < t.size() && isDigit(t[i])) mantissa += t[i++];
  // Taken before fraction digits join the mantissa, so ".5" is refused.
  const bool hasIntegerDigits = !mantissa.empty();
  std::int64_t fractionDigits = 0;
  if (i < t.size() && t[i] == '.') {
    ++i;
    for (; i < t.size() && isDigit(t[i]); ++fractionDigits) mantissa += t[i++];
  }
  std::int64_t exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) expNegative = t[i++] == '-';
    const std::size_t start = i;
    for (; i < t.size() && isDigit(t[i]); ++i) {
      exponent = exponent * 10 + (t[i] - '0');
      // Tested after each digit to stop before `exponent` can overflow, which needs `maxExponent`
      // * 10 + 9 to fit 64 bits. The limit applies to negative exponents and zero mantissas too.
      if (exponent > bounds.maxExponent) return IntegerProblem::ExponentOutOfRange;
    }
    if (start == i) return IntegerProblem::NotAnInteger;
    if (expNegative) exponent = -exponent;
  }
  if (i != t.size() || !hasIntegerDigits) return IntegerProblem::NotAnInteger;
  // The value is mantissa * 10^scale, the mantissa without its leading and
  // trailing zeros.
  const std::size_t first = mantissa.find_first_not_of('0');
  // Zero whatever the exponent: "-0", "0.00" and "0e5" all end here.
  if (first == std::string::npos) return mpz_class(0);
  const std::size_t last = mantissa.find_last_not_of('0');
  const std::int64_t scale = exponent - fractionDigits + static_cast<std::int64_t>(mantissa.size() - 1 - last);
  // The last kept digit is not zero, so a negative scale means a fraction remains: "1.5" has scale
  // -1.
  if (scale < 0) return IntegerProblem::NotAnInteger;
  const std::size_t significant = last + 1 - first;
  // The sum is the number of decimal digits of the result. It is tested before the power is
  // computed, as a short text like "1e9" can stand for a far longer number.
  if (static_cast<std::uint64_t>(scale) + significant > bounds.maxDigits) return IntegerProblem::TooLarge;
  mpz_class v(mantissa.substr(first, significant), 10);
  if (scale > 0) {
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), 10, static_cast<unsigned long>(scale));
    v *= p;
  }
  if (negative) v = -v;
  return v;
}

mpz_class readInteger(const Json& value) {
  requireKind(value, Json::Kind::Number, "Integer");
  const std::string& t = value.numberText();
  auto result = integerValue(t, integerBounds);
  if (auto* v = std::get_if<mpz_class>(&result)) return std::move(*v);
  std::string_view why;
  switch (std::get<IntegerProblem>(result)) {
  case IntegerProblem::TextTooLong: why = "number text too long"; break;
  case IntegerProblem::ExponentOutOfRange: why = "exponent out of range"; break;
  case IntegerProblem::NotAnInteger: why = "expected an integer"; break;
  case IntegerProblem::TooLarge: why = "integer too large"; break;
  }
  // The quoted number is cut to 40 characters to keep the message short.
  fail("parsing Integer failed, " + std::string(why) + ", but found " + (t.size() > 40 ? t.substr(0, 40) + "..." : t));
}

// Unlike `Json::asInt64`, which refuses an exponent, this reads "1e3" as 1000.
std::int64_t readInt64(const Json& value) {
  mpz_class v = readInteger(value);
  // `get_si` gives the true value only if it fits a `long`; the limits matter where `long` is
  // wider than 64 bits.
  if (!v.fits_slong_p() || v > std::numeric_limits<std::int64_t>::max() || v < std::numeric_limits<std::int64_t>::min())
    fail("parsing Int failed, expected an integer in range, but found " + value.numberText());
  return static_cast<std::int64_t>(v.get_si());
}

std::vector<std::int64_t> readInt64List(const Json& value) {
  return readList(value, [](const Json& j) { return readInt64(j); });
}

Json rationalToJson(const mpq_class& q) {
  // Most coefficients fit a machine integer, whose text needs no GMP buffer.
  // The parts are read in place (`get_num` and `get_den` copy them).
  auto integer = [](mpz_srcptr z) {
    return mpz_fits_slong_p(z) ? Json::integer(static_cast<std::int64_t>(mpz_get_si(z))) : Json::integer(mpz_class(z));
  };
  return Json::object(
      {{"numerator", integer(mpq_numref(q.get_mpq_t()))}, {"denominator", integer(mpq_denref(q.get_mpq_t()))}});
}

mpq_class readRational(const Json& value) {
  constexpr std::string_view context = "Ratio";
  requireObject(value, context);
  mpz_class num = readMember(value, "numerator", context, [](const Json& j) { return readInteger(j); });
  mpz_class den = readMember(value, "denominator", context, [](const Json& j) { return readInteger(j); });
  // Must precede `canonicalize`, which divides by zero on a zero denominator.
  if (den == 0) fail("parsing Ratio failed, zero denominator");
  mpq_class q(num, den);
  // GMP arithmetic and comparison expect lowest terms and a positive denominator: 3 over -6
  // becomes -1/2.
  q.canonicalize();
  return q;
}

} // namespace JsonReader

} // namespace Torvane::Prelude
