/*
 * Maps the two query format identifiers to numbers, lists and ranges, and writes exact rationals
 * as decimal text. The enumeration functions rely on the identifiers being numbered 0 and 1 in
 * declaration order. For numbers, rationalToNearestDouble does the one rounding step, and
 * showRationalAsFloat then lays out the shortest digits of that double without an exponent.
 */
#include "Torvane/Verify/QueryFormat/Core.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include <mpfr.h>

#include "Torvane/Prelude/Exception.hpp"

namespace Torvane::Verify::QueryFormat::Core {

using Torvane::Prelude::Doc;

std::string showQueryFormatIDList(const std::vector<QueryFormatID>& ids) {
  std::string text = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) text += ",";
    text += showQueryFormatID(ids[i]);
  }
  return text + "]";
}

Doc prettyQueryFormatIDList(const std::vector<QueryFormatID>& ids) {
  std::vector<Doc> docs;
  docs.reserve(ids.size());
  for (QueryFormatID f : ids) docs.push_back(prettyQueryFormatID(f));
  return Torvane::Prelude::prettyList(docs);
}

std::int64_t fromQueryFormatID(QueryFormatID f) noexcept { return static_cast<std::int64_t>(f); }

// The range is tested before the cast, because a cast alone would accept a number that names no
// identifier.
QueryFormatID toQueryFormatID(std::int64_t n) {
  if (n < 0 || n > 1)
    throw Torvane::Prelude::DeveloperError("toEnum{QueryFormatID}: tag (" + std::to_string(n) +
                                           ") is outside of enumeration's range (0,1)");
  return static_cast<QueryFormatID>(n);
}

// With two identifiers, one that is not the last can only be the first, so the successor is a
// constant. predQueryFormatID mirrors this.
QueryFormatID succQueryFormatID(QueryFormatID f) {
  if (f == QueryFormatID::VNNLibQueries)
    throw Torvane::Prelude::DeveloperError("succ{QueryFormatID}: tried to take `succ' of last tag in enumeration");
  return QueryFormatID::VNNLibQueries;
}

QueryFormatID predQueryFormatID(QueryFormatID f) {
  if (f == QueryFormatID::MarabouQueries)
    throw Torvane::Prelude::DeveloperError("pred{QueryFormatID}: tried to take `pred' of first tag in enumeration");
  return QueryFormatID::MarabouQueries;
}

std::vector<QueryFormatID> enumFromThenToQueryFormatID(QueryFormatID from, std::optional<QueryFormatID> then,
                                                       std::optional<QueryFormatID> to) {
  const std::int64_t start = fromQueryFormatID(from);
  // Without `then` the step is 1. From VNNLibQueries then MarabouQueries, start is 1 and step is
  // -1, so the default end is 0 and both are listed in descending order.
  const std::int64_t step = then ? fromQueryFormatID(*then) - start : 1;
  // Without an explicit end the sequence runs to the bound in its direction.
  const std::int64_t end = to ? fromQueryFormatID(*to) : (step >= 0 ? 1 : 0);
  std::vector<QueryFormatID> result;
  if (step == 0) {
    // A constant sequence is endless; the two identifiers are all there is.
    if (start <= end || then) result.push_back(from);
    return result;
  }
  // The comparison follows the sign of the step, so an end that lies behind the start gives an
  // empty list.
  for (std::int64_t n = start; step > 0 ? n <= end : n >= end; n += step) {
    if (n < 0 || n > 1) break;
    result.push_back(static_cast<QueryFormatID>(n));
  }
  return result;
}

// ---- Numbers in query files ------------------------------------------------------

double rationalToNearestDouble(const mpq_class& r) {
  // MPFR's exponent range is global; it is narrowed to that of doubles for
  // the one conversion and restored afterwards.
  const mpfr_exp_t oldMin = mpfr_get_emin();
  const mpfr_exp_t oldMax = mpfr_get_emax();
  mpfr_set_emin(-1073); // the smallest subnormal double is 0.1 (binary) * 2^-1073
  // MPFR significands lie in [1/2, 1), so the exponent 1024 covers the largest finite double;
  // anything that rounds beyond it becomes an infinity.
  mpfr_set_emax(1024);
  mpfr_t x;
  mpfr_init2(x, 53);
  int ternary = mpfr_set_q(x, r.get_mpq_t(), MPFR_RNDN);
  // Subnormal doubles have fewer than 53 significant bits. The ternary value tells which way the
  // first rounding went, so this second one still gives the result of a single rounding. It needs
  // the narrowed exponent range, which is why the range is restored only afterwards.
  mpfr_subnormalize(x, ternary, MPFR_RNDN);
  const double d = mpfr_get_d(x, MPFR_RNDN);
  mpfr_clear(x);
  mpfr_set_emin(oldMin);
  mpfr_set_emax(oldMax);
  return d;
}

std::string showRationalAsFloat(const mpq_class& r) {
  const double d = rationalToNearestDouble(r);
  if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
  const bool negative = std::signbit(d);
  // Also reached by nonzero rationals too small for a double; a negative one keeps its sign as
  // "-0.0".
  if (d == 0) return negative ? "-0.0" : "0.0";
  // The shortest digits that read back as d, as d1.d2d3...e<exponent>.
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(d), std::chars_format::scientific);
  if (ec != std::errc()) throw Torvane::Prelude::DeveloperError("showRationalAsFloat: conversion failed");
  const std::string text(buffer, end);
  const std::size_t e = text.find('e');
  std::string digits;
  for (std::size_t i = 0; i < e; ++i)
    if (text[i] != '.') digits += text[i];
  // The exponent text carries a sign, as in "+03", which stoi accepts.
  const int exponent = std::stoi(text.substr(e + 1));
  std::string result = negative ? "-" : "";
  if (exponent < 0) {
    // 1/80 is 1.25e-02: the digits are 125 and the exponent is -2, so one zero is inserted and the
    // result is 0.0125.
    result += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else {
    const std::size_t integerDigits = static_cast<std::size_t>(exponent) + 1;
    // 1200 is 1.2e+03: the digits 12 are padded to four integer digits, giving 1200.0. With more
    // digits than that, as in 2.5e+00, the point falls inside them and gives 2.5.
    if (digits.size() <= integerDigits) {
      result += digits + std::string(integerDigits - digits.size(), '0') + ".0";
    } else {
      result += digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
    }
  }
  return result;
}

Doc prettyRationalAsFloat(const mpq_class& r) { return Doc(showRationalAsFloat(r)); }

} // namespace Torvane::Verify::QueryFormat::Core
