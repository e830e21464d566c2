/*
 * Converts between decimal text, doubles, Z3 numerals and GMP rationals; only roundToDigits may
 * change a value. The functions share no state, but they rely on fractions in lowest terms, so
 * those that build one from two integers canonicalize it before returning.
 */
#include "Rational.hpp"

#include <cctype>
#include <cmath>
#include <stdexcept>

namespace TorvaneTest::Verifier {

namespace {

mpz_class powerOfTen(unsigned long n) {
  mpz_class p;
  mpz_ui_pow_ui(p.get_mpz_t(), 10, n);
  return p;
}

}  // namespace

std::optional<mpq_class> parseDecimal(const std::string& text) {
  std::size_t i = 0, n = text.size();
  bool negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Collects the digits on both sides of the point: "-2.50" gives "250" with fracDigits 2, hence
  // 250/100 = 5/2, negated at the end.
  std::string digits;
  std::size_t intDigits = 0, fracDigits = 0;
  while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) digits.push_back(text[i++]), ++intDigits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) digits.push_back(text[i++]), ++fracDigits;
  }
  // Refuses "-" and "."; "5." and ".5" both pass.
  if (digits.empty()) return std::nullopt;
  long exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) expNegative = text[i++] == '-';
    std::size_t start = i;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
      // Bounded so a hostile exponent cannot ask for a gigantic power of ten.
      exponent = exponent * 10 + (text[i++] - '0');
      // Tested after each digit, so exponent never exceeds 40009 and cannot overflow.
      if (exponent > 4000) return std::nullopt;
    }
    if (i == start) return std::nullopt;
    if (expNegative) exponent = -exponent;
  }
  if (i != n) return std::nullopt;
  // The explicit base matters: with GMP's default, a leading zero would make "010" octal.
  mpq_class value(mpz_class(digits, 10), 1);
  // For "1.25e1" the scale is 1 - 2 = -1, so 125 is divided by 10.
  long scale = exponent - static_cast<long>(fracDigits);
  if (scale >= 0)
    value *= mpq_class(powerOfTen(static_cast<unsigned long>(scale)));
  else
    value /= mpq_class(powerOfTen(static_cast<unsigned long>(-scale)));
  value.canonicalize();
  return negative ? mpq_class(-value) : value;
}

mpq_class rationalOfDouble(double value) {
  if (!std::isfinite(value)) throw std::invalid_argument("not a finite number");
  mpq_class q;
  mpq_set_d(q.get_mpq_t(), value);  // exact: a double is a dyadic rational
  return q;
}

z3::expr mkRealNumeral(z3::context& ctx, const mpq_class& value) {
  // The numeral text carries no sign; a negative value becomes a negation term around it.
  mpq_class magnitude = abs(value);
  std::string text = magnitude.get_num().get_str() + "/" + magnitude.get_den().get_str();
  z3::expr e = ctx.real_val(text.c_str());
  return sgn(value) < 0 ? -e : e;
}

mpq_class rationalOfNumeral(const z3::expr& numeral) {
  z3::context& ctx = numeral.ctx();
  // Held by expr handles so the context keeps them alive while read.
  z3::expr num(ctx, Z3_get_numerator(ctx, numeral));
  z3::expr den(ctx, Z3_get_denominator(ctx, numeral));
  // The C calls above do not throw by themselves; this turns a recorded error into an exception.
  ctx.check_error();
  // Each call reuses one buffer of the context: copy the text at once.
  std::string numText = Z3_get_numeral_string(ctx, num);
  std::string denText = Z3_get_numeral_string(ctx, den);
  ctx.check_error();
  mpq_class q(mpz_class(numText, 10), mpz_class(denText, 10));
  q.canonicalize();
  return q;
}

bool isFiniteDecimal(const mpq_class& value) {
  // Needs lowest terms: 3/6 would leave a 3 and be refused, although 1/2 is finite.
  mpz_class d = value.get_den();
  while (mpz_divisible_ui_p(d.get_mpz_t(), 2)) d /= 2;
  while (mpz_divisible_ui_p(d.get_mpz_t(), 5)) d /= 5;
  return d == 1;
}

std::string exactDecimal(const mpq_class& value) {
  if (!isFiniteDecimal(value)) throw std::invalid_argument("not a finite decimal");
  mpz_class d = value.get_den();
  unsigned long twos = 0, fives = 0;
  while (mpz_divisible_ui_p(d.get_mpz_t(), 2)) d /= 2, ++twos;
  while (mpz_divisible_ui_p(d.get_mpz_t(), 5)) d /= 5, ++fives;
  // The fewest places whose power of ten the denominator divides, so the division below is exact:
  // 9/4 has two twos, giving 900/4 = 225 and "2.25".
  unsigned long places = std::max(twos, fives);
  mpz_class scaled = abs(value.get_num()) * powerOfTen(places) / value.get_den();
  std::string digits = scaled.get_str();
  // Keeps a digit before the point: 1/1000 gives "1", padded to "0001", then "0.001".
  if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
  std::string whole = digits.substr(0, digits.size() - places);
  std::string frac = places ? digits.substr(digits.size() - places) : "0";
  return (sgn(value) < 0 ? "-" : "") + whole + "." + frac;
}

mpq_class roundToDigits(const mpq_class& value, unsigned digits) {
  mpz_class scale = powerOfTen(digits);
  mpq_class scaled = value * mpq_class(scale);
  // floor(scaled + 1/2)
  mpq_class shifted = scaled + mpq_class(1, 2);
  mpz_class floored;
  // Rounds down for negatives too, where truncation would not: -1.27 to one digit shifts to -12.2
  // and floors to -13, giving -1.3. Ties go up, so -1.25 becomes -1.2.
  mpz_fdiv_q(floored.get_mpz_t(), shifted.get_num_mpz_t(), shifted.get_den_mpz_t());
  mpq_class out(floored, scale);
  out.canonicalize();
  return out;
}

}  // namespace TorvaneTest::Verifier
