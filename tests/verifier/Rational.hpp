// Exact numbers of the verifier: decimals read from queries, IEEE values read
// from networks, and the decimal texts printed for a model.
#pragma once

#include <gmpxx.h>
#include <z3++.h>

#include <optional>
#include <string>

namespace TorvaneTest::Verifier {

// A decimal number: optional sign, digits, optional fraction, optional
// exponent (at most 4000 in size). No value for anything else.
std::optional<mpq_class> parseDecimal(const std::string& text);

// The exact value of a finite double (every float is one too).
mpq_class rationalOfDouble(double value);

// A Z3 real numeral of exactly this value.
z3::expr mkRealNumeral(z3::context& ctx, const mpq_class& value);

// The value of a Z3 rational numeral.
mpq_class rationalOfNumeral(const z3::expr& numeral);

// True when the value has a finite decimal expansion (its denominator has no
// prime factor other than 2 and 5).
bool isFiniteDecimal(const mpq_class& value);

// The exact decimal text of a finite decimal ("2.25", "-1.0", "0.001").
std::string exactDecimal(const mpq_class& value);

// The value rounded to the nearest multiple of 10^-digits.
mpq_class roundToDigits(const mpq_class& value, unsigned digits);

}  // namespace TorvaneTest::Verifier
