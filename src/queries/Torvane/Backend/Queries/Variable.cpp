/*
 * Carries user and network tensor variables, and rational constants, from their tensor form to the
 * scalar elements, names, numbers and JSON the query backend works with. Reduction turns one
 * variable into a list of scalar variables plus a nested vector value whose leaves are bound
 * variables. The list runs backwards, last position first, and the context functions further down
 * number their entries from the end, so list order and binding levels have to change together.
 * Constants are flat vectors of rationals that take on a shape only when folded into a value or a
 * printed form. The quantifier patterns and JSON functions come in pairs that take a form apart
 * and put it together again.
 */
#include "Torvane/Backend/Queries/Variable.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <mpfr.h>
#include <numeric>

#include "Torvane/Compile/Normalise/Literals.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Backend::Queries::Variable {

namespace Lit = Torvane::Compile::Normalise::Literals;
using Torvane::Prelude::JsonDecodeError;
using Torvane::Syntax::Builtin;

// ---- Printed and derived forms ------------------------------------------------

Doc prettyMixedVariables(const std::vector<MixedVariable>& vs) {
  std::vector<Doc> docs;
  for (const auto& v : vs) docs.push_back(prettyMixedVariable(v));
  return Prelude::prettyList(docs);
}

std::string variableText(const MixedVariable& v) { return Prelude::layoutAsText(prettyMixedVariable(v)); }

namespace {
Shown showDims(const std::vector<std::int64_t>& dims) {
  return Prelude::showListOf(dims, [](std::int64_t d) { return Prelude::showInt(d); });
}
} // namespace

Shown showUserVariable(const UserVariable& v) {
  return Prelude::showRecord("UserVariable", {{"userVarName", Prelude::showString(v.userVarName)},
                                              {"userVarDimensions", showDims(v.userVarDimensions)},
                                              {"unreducedUserVarName", Prelude::showString(v.unreducedUserVarName)}});
}

Shown showNetworkVariable(const NetworkVariable& v) {
  return Prelude::showRecord(
      "NetworkVariable",
      {{"networkName", Prelude::showString(v.networkName)},
       {"application", Prelude::showInt(v.application)},
       {"networkVarDimensions", showDims(v.networkVarDimensions)},
       {"inputOrOutput", Prelude::showCon(Prelude::showInputOrOutput(v.inputOrOutput))},
       {"networkVarIndices", Prelude::showMaybeOf(v.networkVarIndices, [](std::int64_t i) { return Prelude::showInt(i); })}});
}

// The constructor names shown here are the same two words that the JSON form uses as its tags.
Shown showMixedVariable(const MixedVariable& v) {
  if (const auto* u = std::get_if<UserVariable>(&v)) return Prelude::showCon("UserVar", {showUserVariable(*u)});
  return Prelude::showCon("NetworkVar", {showNetworkVariable(std::get<NetworkVariable>(v))});
}

// ---- Hashing ------------------------------------------------------------------

namespace {
constexpr std::uint64_t fnvPrime = 1099511628211ull;
// An FNV-1a style step (xor, then multiply) over a whole 64-bit word rather than a byte. The
// result depends on the order of the words, so reordering fields in a hash below changes its
// values.
std::uint64_t mixWord(std::uint64_t h, std::uint64_t w) { return (h ^ w) * fnvPrime; }
std::uint64_t mixText(std::uint64_t h, const std::string& s) {
  // The length goes in first to mark where one text ends and the next begins: "ab" then "c" and
  // "a" then "bc" would otherwise feed in the same characters in the same order.
  h = mixWord(h, s.size());
  for (unsigned char c : s) h = mixWord(h, c);
  return h;
}
std::uint64_t mixDims(std::uint64_t h, const std::vector<std::int64_t>& ds) {
  // As with texts, the count comes first, so a dimension cannot be mistaken for part of the field
  // that follows.
  h = mixWord(h, ds.size());
  for (std::int64_t d : ds) h = mixWord(h, static_cast<std::uint64_t>(d));
  return h;
}
} // namespace

std::uint64_t hashWithSalt(std::uint64_t salt, const UserVariable& v) {
  // Read from the inside out: the reduced name, then the dimensions, then the unreduced name.
  return mixText(mixDims(mixText(salt, v.userVarName), v.userVarDimensions), v.unreducedUserVarName);
}
std::uint64_t hashWithSalt(std::uint64_t salt, const NetworkVariable& v) {
  std::uint64_t h = mixText(salt, v.networkName);
  h = mixWord(h, static_cast<std::uint64_t>(v.application));
  h = mixDims(h, v.networkVarDimensions);
  h = Prelude::hashInputOrOutput(v.inputOrOutput, h);
  // A marker word, 1 or 0, records whether there is an index, so a variable without one and a
  // variable with index 0 feed in different words.
  h = v.networkVarIndices ? mixWord(mixWord(h, 1), static_cast<std::uint64_t>(*v.networkVarIndices)) : mixWord(h, 0);
  return h;
}
std::uint64_t hashWithSalt(std::uint64_t salt, const MixedVariable& v) {
  // The position of the alternative in the variant is mixed in first, to keep a user and a network
  // variable apart. The visitor then passes the concrete type, which picks the matching overload
  // above and not this one again.
  std::uint64_t h = mixWord(salt, v.index());
  return std::visit([&](const auto& x) { return hashWithSalt(h, x); }, v);
}

// ---- Reduction ----------------------------------------------------------------

namespace {
std::string indexSuffix(const std::vector<std::int64_t>& idx) {
  std::string s;
  // Indices {1, 2} give "_1_2"; an empty list gives an empty suffix, so the name of a scalar stays
  // as it was.
  for (std::int64_t i : idx) s += "_" + std::to_string(i);
  return s;
}

// Walks the index space of the shape in row-major order; `element` gets the
// indices, the flat position and the level of each element and returns the
// value standing for it. Returns the tensor value. Recursion over the
// dimensions only (a handful), by a plain call: an image has hundreds of
// elements.
template <class F>
Value buildTensor(const std::vector<std::int64_t>& shape, std::int64_t level, F&& element) {
  // Counts the elements made so far across the whole walk. It is shared by every recursion step,
  // and that is what makes it the flat row-major position.
  std::int64_t position = 0;
  std::vector<std::int64_t> idx;
  idx.reserve(shape.size());
  // A lambda cannot name itself, so it is handed itself as `self`; the explicit return type is
  // needed because it calls itself before a return type could be deduced.
  auto go = [&](auto& self, std::size_t dim) -> Value {
    // All indices are fixed, so this is a leaf. An empty shape arrives here at once and gives a
    // single element instead of a vector.
    if (dim == shape.size()) {
      Value v = element(idx, position, level + position);
      ++position;
      return v;
    }
    std::vector<Value> parts;
    // A negative dimension is clamped to 0, since its cast to an unsigned size would ask for an
    // enormous reservation. The loop below then makes no parts, and the result is an empty vector.
    parts.reserve(static_cast<std::size_t>(std::max<std::int64_t>(shape[dim], 0)));
    for (std::int64_t k = 0; k < shape[dim]; ++k) {
      idx.push_back(k);
      parts.push_back(self(self, dim + 1));
      idx.pop_back();
    }
    return Lit::mkVLVec<Builtin>(std::move(parts));
  };
  return go(go, 0);
}

// The number of elements of a tensor of the shape.
std::size_t elementCount(const std::vector<std::int64_t>& shape) {
  // Starts at 1 so that an empty shape counts as one element, and treats negative dimensions as 0.
  // Both choices match buildTensor: the reductions size their lists with this count and fill one
  // slot per leaf. Shape {2, 3} gives 6.
  std::size_t n = 1;
  for (std::int64_t d : shape) n *= static_cast<std::size_t>(std::max<std::int64_t>(d, 0));
  return n;
}

Value boundVar(std::int64_t level) { return Value::VBoundVar(Expr::Normalised::Lv(level)); }

UserVariable userElement(const UserVariable& v, const std::vector<std::int64_t>& idx) {
  // The element of "x" at {1, 0} is named "x_1_0", has no dimensions of its own and keeps "x" as
  // its unreduced name.
  return UserVariable{v.userVarName + indexSuffix(idx), {}, v.userVarName};
}
NetworkVariable networkElement(const NetworkVariable& v, std::int64_t position) {
  // Unlike a user element, a network element keeps its name unchanged and is told apart by its
  // flat position.
  return NetworkVariable{v.networkName, v.application, {}, v.inputOrOutput, position};
}
} // namespace

// The elements come last position first: each is put in its place as it
// is made.
std::pair<std::vector<UserVariable>, Value> reduceUserVariable(std::int64_t level, const UserVariable& v) {
  // All slots exist before the walk, because they are filled from the back. With a zero dimension
  // there are no slots, and no leaf is reached that would index them.
  std::vector<UserVariable> elements(elementCount(v.userVarDimensions));
  Value value = buildTensor(v.userVarDimensions, level,
                            [&](const std::vector<std::int64_t>& idx, std::int64_t position, std::int64_t lv) {
                              // For shape {2, 2} at level 5, position 0 goes to slot 3 and is
                              // bound at level 5, while position 3 goes to slot 0 and is bound at
                              // level 8. Levels therefore fall by one from each list entry to the
                              // next.
                              elements[elements.size() - 1 - static_cast<std::size_t>(position)] = userElement(v, idx);
                              return boundVar(lv);
                            });
  return {std::move(elements), std::move(value)};
}

std::pair<std::vector<NetworkVariable>, Value> reduceNetworkVariable(std::int64_t level, const NetworkVariable& v) {
  std::vector<NetworkVariable> elements(elementCount(v.networkVarDimensions));
  Value value = buildTensor(v.networkVarDimensions, level,
                            [&](const std::vector<std::int64_t>&, std::int64_t position, std::int64_t lv) {
                              // Same placement as for user variables; only the flat position is
                              // needed, so the index list is ignored.
                              elements[elements.size() - 1 - static_cast<std::size_t>(position)] = networkElement(v, position);
                              return boundVar(lv);
                            });
  return {std::move(elements), std::move(value)};
}

std::pair<std::vector<MixedVariable>, Value> reduceMixedVariable(std::int64_t level, const MixedVariable& v) {
  return std::visit(
      [&](const auto& x) {
        // The inner lambda is called on the spot, so that `if constexpr` can settle the return
        // type for each alternative: the two reductions return different pair types.
        auto [es, value] = [&] {
          if constexpr (std::is_same_v<std::decay_t<decltype(x)>, UserVariable>) return reduceUserVariable(level, x);
          else return reduceNetworkVariable(level, x);
        }();
        // Wraps each element in the variant, keeping the last-first order of the list.
        std::vector<MixedVariable> out(es.begin(), es.end());
        return std::pair<std::vector<MixedVariable>, Value>(std::move(out), std::move(value));
      },
      v);
}

MixedVariable mixedVariableElement(const MixedVariable& v, std::uint64_t position) {
  if (const auto* u = std::get_if<UserVariable>(&v)) {
    const std::vector<std::int64_t>& dims = u->userVarDimensions;
    std::vector<std::int64_t> idx(dims.size());
    // Undoes the row-major numbering by peeling off the last dimension first. With dimensions {2,
    // 3}, position 4 gives 4 % 3 = 1 and 4 / 3 = 1, then 1 % 2 = 1, so the indices are {1, 1}. The
    // position is the one buildTensor counts, not the slot in the reversed list. It must be below
    // the element count, and no dimension may be zero, as each one is a divisor.
    for (std::size_t k = dims.size(); k-- > 0;) {
      idx[k] = static_cast<std::int64_t>(position % static_cast<std::uint64_t>(dims[k]));
      position /= static_cast<std::uint64_t>(dims[k]);
    }
    return userElement(*u, idx);
  }
  return networkElement(std::get<NetworkVariable>(v), static_cast<std::int64_t>(position));
}

// ---- Constants ----------------------------------------------------------------

namespace {

// The numerator and denominator when both lie within ±2^62: their products
// and a sum of two products then fit in 128 bits.
bool smallParts(const mpq_class& q, std::int64_t& num, std::int64_t& den) {
  constexpr std::int64_t bound = std::int64_t{1} << 62;
  mpz_srcptr n = q.get_num_mpz_t();
  mpz_srcptr d = q.get_den_mpz_t();
  // Checked before reading, because mpz_get_si returns a truncated value for a number that does
  // not fit.
  if (!mpz_fits_slong_p(n) || !mpz_fits_slong_p(d)) return false;
  num = mpz_get_si(n);
  den = mpz_get_si(d);
  // The denominator needs no lower bound: in a canonical rational it is positive. The limits are
  // strict, so 2^62 itself already takes the slow path.
  return num > -bound && num < bound && den < bound;
}

bool fitsWord(__int128 v) {
  return v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max();
}

} // namespace

void addSignedRational(mpq_class& out, const mpq_class& x, int sign, const mpq_class& y) {
  // The operands are copied into words before anything is written, and GMP permits overlapping
  // arguments, so `out` may be the same object as `x` or `y`. `sign` must be 1 or -1, since the
  // fast path multiplies by it. Both operands must be canonical.
  std::int64_t a = 0, b = 0, c = 0, d = 0;
  if (smallParts(x, a, b) && smallParts(y, c, d)) {
    // a/b ± c/d in lowest terms by the usual scheme: with g = gcd(b, d),
    // t = a·(d/g) ± c·(b/g) shares with the denominator at most a factor
    // of g, so one more gcd with g reduces it.
    const std::int64_t g = std::gcd(b, d);
    const std::int64_t bg = b / g;
    const std::int64_t dg = d / g;
    // For 1/6 + 1/10, g is 2, bg is 3 and dg is 5, so t = 1·5 + 1·3 = 8.
    const __int128 t = static_cast<__int128>(a) * dg + static_cast<__int128>(sign) * c * bg;
    __int128 num = t;
    __int128 den = static_cast<__int128>(bg) * d;
    // With coprime denominators t / (b·d) is already in lowest terms, and the second gcd is
    // skipped.
    if (g != 1) {
      // Since gcd(t, g) equals gcd(|t| mod g, g), the 128-bit value shrinks to one word before
      // std::gcd sees it. In the example 8 mod 2 is 0, so g2 = gcd(0, 2) = 2.
      const unsigned __int128 magnitude = t < 0 ? static_cast<unsigned __int128>(-t) : static_cast<unsigned __int128>(t);
      const auto g2 = static_cast<std::int64_t>(
          std::gcd(static_cast<std::uint64_t>(magnitude % static_cast<std::uint64_t>(g)), static_cast<std::uint64_t>(g)));
      num = t / g2;
      // g2 divides g and therefore d, so the division is exact. The example ends as 4 / (3·5) =
      // 4/15. A zero sum also comes out canonical: 1/2 - 1/2 has t = 0 and g2 = 2, which gives
      // 0/1.
      den = static_cast<__int128>(bg) * (d / g2);
    }
    // The parts are stored directly, without mpq_canonicalize, because they are already reduced
    // and the denominator is positive. A result too wide for a word falls through to GMP, which
    // starts again from the untouched operands.
    if (fitsWord(num) && fitsWord(den)) {
      mpz_set_si(out.get_num_mpz_t(), static_cast<long>(num));
      mpz_set_si(out.get_den_mpz_t(), static_cast<long>(den));
      return;
    }
  }
  if (sign > 0) mpq_add(out.get_mpq_t(), x.get_mpq_t(), y.get_mpq_t());
  else mpq_sub(out.get_mpq_t(), x.get_mpq_t(), y.get_mpq_t());
}

Constant addConstants(const mpq_class& a, const Constant& u, const mpq_class& b, const Constant& v) {
  // The result is as long as the shorter operand; entries past that length in the longer one do
  // not take part.
  const std::size_t n = std::min(u.size(), v.size());
  Constant out(n);
  // A difference (b = -1) is the common case besides a sum; neither needs a
  // rational product (each costs a gcd).
  const bool aOne = a == 1, bOne = b == 1, bMinusOne = b == -1;
  for (std::size_t i = 0; i < n; ++i) {
    if (aOne && bOne) addSignedRational(out[i], u[i], 1, v[i]);
    else if (aOne && bMinusOne) addSignedRational(out[i], u[i], -1, v[i]);
    else if (aOne) out[i] = u[i] + b * v[i];
    else out[i] = a * u[i] + b * v[i];
  }
  return out;
}

Constant scaleConstant(const mpq_class& s, const Constant& v) {
  // By 1 or -1: a copy or a negation, without a rational product.
  if (s == 1) return v;
  // The entries start as zero and each is then overwritten.
  Constant out(v.size());
  if (s == -1) {
    for (std::size_t i = 0; i < v.size(); ++i) mpq_neg(out[i].get_mpq_t(), v[i].get_mpq_t());
    return out;
  }
  for (std::size_t i = 0; i < v.size(); ++i) out[i] = s * v[i];
  return out;
}

void emptyScalarConstantError() { Syntax::developerError(std::string("a scalar constant without an element")); }

Value constantExpr(const std::vector<std::int64_t>& shape, const Constant& c, bool negated) {
  // The sign is applied at each leaf, so no negated copy of the whole constant is made.
  // `mpq_class(-q)` is spelled out because GMP's unary minus yields an expression object, and both
  // branches of the conditional should be plain rationals.
  return foldConstant<Value>([negated](const mpq_class& q) { return Lit::mkRatLiteral<Builtin>(negated ? mpq_class(-q) : q); },
                             [](std::vector<Value> parts) { return Lit::mkVLVec<Builtin>(std::move(parts)); }, shape, c);
}

Doc prettyConstant(bool standalone, const std::vector<std::int64_t>& shape, const Constant& c) {
  // Inside a larger sum, an all-zero constant prints as nothing. That includes a constant without
  // elements, for which all_of is true. A standalone one is still printed, as there is no other
  // text to stand for it.
  if (!standalone && std::all_of(c.begin(), c.end(), [](const mpq_class& q) { return q == 0; })) return Doc();
  Doc body = foldConstant<Doc>([](const mpq_class& q) { return Doc(Syntax::printRational(q)); },
                               [](std::vector<Doc> parts) { return Prelude::list(parts); }, shape, c);
  // The joining " + " belongs to the constant, so it disappears together with an omitted zero
  // term.
  return standalone ? body : Doc(" + ") + body;
}

double rationalToDouble(const mpq_class& r) {
  // Numerator and denominator both exact as doubles: one IEEE division
  // rounds the quotient to nearest (ties to even), as MPFR does below.
  constexpr long exact = 1L << 53;
  const mpz_srcptr num = r.get_num_mpz_t(), den = r.get_den_mpz_t();
  if (mpz_fits_slong_p(num) && mpz_fits_slong_p(den)) {
    const long n = mpz_get_si(num), d = mpz_get_si(den);
    // 1/3 takes this path: 1 and 3 are exact, and the only rounding is that of the division. The
    // limit is inclusive because 2^53 itself is still a double.
    if (n >= -exact && n <= exact && d > 0 && d <= exact) return static_cast<double>(n) / static_cast<double>(d);
  }
  mpfr_t x;
  // 53 bits is the significand width of a double, so for results in the normal range the rounding
  // happens in mpfr_set_q and mpfr_get_d has nothing more to round.
  mpfr_init2(x, 53);
  mpfr_set_q(x, r.get_mpq_t(), MPFR_RNDN);
  double d = mpfr_get_d(x, MPFR_RNDN);
  // MPFR variables have no destructor, so any new return path after mpfr_init2 must clear this one
  // too.
  mpfr_clear(x);
  return d;
}

std::string showDoubleText(double d) {
  // Negative zero compares equal to 0 and so prints without a sign.
  if (d == 0) return "0.0";
  if (std::isinf(d)) return "Infinity";
  // The layout below reads the pair as 0.digits times ten to the power e.
  auto [digits, e] = Torvane::Prelude::decimalDigits(d);
  const int n = static_cast<int>(digits.size());
  // Plain notation covers 0.1 up to, but not including, 10^7. Digits "15" give "0.15" for e = 0,
  // "1.5" for e = 1 and "150.0" for e = 3, where a zero fills the missing place.
  if (e >= 0 && e <= 7) {
    if (e == 0) return "0." + digits;
    std::string whole = e <= n ? digits.substr(0, static_cast<std::size_t>(e)) : digits + std::string(static_cast<std::size_t>(e - n), '0');
    std::string rest = e < n ? digits.substr(static_cast<std::size_t>(e)) : "0";
    return whole + "." + rest;
  }
  // Moving the point behind the first digit lowers the exponent by one: "15" with e = -2 is 0.0015
  // and prints as "1.5e-3". A lone digit gets a "0" after the point, as in "5.0e8".
  return digits.substr(0, 1) + "." + (n > 1 ? digits.substr(1) : "0") + "e" + std::to_string(e - 1);
}

void appendRationalAsFloatText(std::string& out, const mpq_class& r, bool negated) {
  // The nearest double of -r is the negated nearest double of r (both
  // roundings are to nearest, ties to even), so the digits are those of r
  // and only the sign changes: it is the sign of the number, also when the
  // number is too small to be anything but zero as a double.
  if (negated ? sgn(r) > 0 : sgn(r) < 0) out += '-';
  // An integer of at most 2^53 is its own nearest double, and the shortest
  // digits that come back to it are its own (every integer of that size is
  // a double): the integer's text, without a floating-point conversion.
  const mpz_srcptr num = r.get_num_mpz_t();
  // Zero is handled here, as 0/1, and gives "0.0" with no sign.
  if (mpz_cmp_ui(r.get_den_mpz_t(), 1) == 0 && mpz_cmpabs_ui(num, 1UL << 53) <= 0) {
    // 2^53 has 16 digits, so the buffer is large enough and the error code of to_chars needs no
    // check. mpz_get_ui returns the absolute value; the sign has already been written.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, mpz_get_ui(num)).ptr;
    out.append(buffer, end);
    out += ".0";
    return;
  }
  // The sign is already in `out`, so only the magnitude is formatted from here on.
  const double m = std::fabs(rationalToDouble(r));
  if (std::isinf(m)) {
    out += "Infinity";
    return;
  }
  // Zero itself was dealt with above, so this is a nonzero number that underflowed. A negative one
  // reads "-0.0".
  if (m == 0) {
    out += "0.0";
    return;
  }
  const Torvane::Prelude::ShortestDigits shortest = Torvane::Prelude::shortestDigits(m);
  const std::string_view digits = shortest.digits();
  const int e = shortest.exponent;
  const int n = static_cast<int>(digits.size());
  // Same digits and exponent convention as showDoubleText, but without switching to scientific
  // notation for small or large numbers: "15" with e = -2 becomes "0.0015".
  if (e <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-e), '0');
    out += digits;
    return;
  }
  // "15" with e = 1 puts "1" before the point; with e = 4 it is padded to "1500".
  if (e <= n) out.append(digits, 0, static_cast<std::size_t>(e));
  else {
    out += digits;
    out.append(static_cast<std::size_t>(e - n), '0');
  }
  out += '.';
  // With a string_view the second argument is a start position, so this appends the digits from e
  // onwards. With a char pointer it would be a count.
  if (e < n) out.append(digits, static_cast<std::size_t>(e));
  else out += '0';
}

std::string rationalAsFloatText(const mpq_class& r) {
  std::string out;
  appendRationalAsFloatText(out, r);
  return out;
}

// ---- Naming and contexts ------------------------------------------------------

std::vector<std::string> sequentialNetworkVariableNaming(std::string_view inputPrefix, std::string_view outputPrefix,
                                                         const std::vector<NetworkVariable>& vars) {
  std::vector<std::string> names(vars.size());
  std::int64_t inputs = 0, outputs = 0;
  // Counts from the back because reduced variables are listed last position first: the final entry
  // gets number 0. Inputs and outputs have separate counters, so with prefixes "X" and "Y" the
  // list output, output, input, input is named Y1, Y0, X1, X0.
  for (std::size_t k = vars.size(); k-- > 0;) {
    if (vars[k].inputOrOutput == InputOrOutput::Input) names[k] = std::string(inputPrefix) + std::to_string(inputs++);
    else names[k] = std::string(outputPrefix) + std::to_string(outputs++);
  }
  return names;
}

std::vector<MixedVariable> mixedVariableCtx(const MixedVariables& m) {
  std::vector<MixedVariable> out;
  out.reserve(m.networkVariableCtx.size() + m.userVariableCtx.size());
  // Network variables come before user variables. Since normEnvOf gives the last entry level 0,
  // the user variables hold the lowest levels; swapping the loops would renumber every variable of
  // a mixed context.
  for (const auto& n : m.networkVariableCtx) out.emplace_back(n);
  for (const auto& u : m.userVariableCtx) out.emplace_back(u);
  return out;
}

std::vector<std::optional<std::string>> mixedVariableDBCtx(const MixedVariables& m) {
  std::vector<std::optional<std::string>> out;
  // Every entry gets a name, in the order of mixedVariableCtx, so a position means the same
  // variable in both lists.
  for (const auto& v : mixedVariableCtx(m)) out.emplace_back(variableText(v));
  return out;
}

namespace {
template <class V>
Env normEnvOf(const std::vector<V>& vars) {
  // Signed, to keep the level arithmetic below in one type. Entry i is bound at level n - 1 - i:
  // three variables get levels 2, 1 and 0, which agrees with the falling levels of the reduced
  // lists.
  const std::int64_t n = static_cast<std::int64_t>(vars.size());
  std::vector<Expr::Normalised::EnvEntry<Builtin>> entries;
  entries.reserve(vars.size());
  for (std::int64_t i = 0; i < n; ++i)
    entries.push_back({Prelude::layoutAsText(prettyVariable(vars[static_cast<std::size_t>(i)])), boundVar(n - 1 - i)});
  return Env::fromEntries(entries);
}
} // namespace

Env variableCtxToNormEnv(const std::vector<MixedVariable>& vars) { return normEnvOf(vars); }
Env variableCtxToNormEnv(const std::vector<UserVariable>& vars) { return normEnvOf(vars); }
Env variableCtxToNormEnv(const std::vector<NetworkVariable>& vars) { return normEnvOf(vars); }

// ---- Quantifier patterns ----------------------------------------------------------

std::optional<QuantifierSpineParts> VFiniteQuantifierSpine::match(const VSpine& spine) {
  if (spine.empty()) return std::nullopt;
  // The body of a quantifier is its last argument. It has to be explicit, relevant and a literal
  // lambda; any other value there, such as a variable standing for a function, is not matched.
  const VArg& last = spine.back();
  if (!last.visibility.isExplicit() || last.relevance != Syntax::Relevance::Relevant) return std::nullopt;
  const auto* lam = last.expr.asLam();
  if (!lam) return std::nullopt;
  // The remaining arguments are returned nearest to the lambda first: a spine of A, B, lambda
  // gives B, A. build relies on this order.
  std::vector<VArg> others(spine.rbegin() + 1, spine.rend());
  return QuantifierSpineParts{std::move(others), lam->binder, lam->env, lam->body};
}

VSpine VFiniteQuantifierSpine::build(const QuantifierSpineParts& parts) {
  // Turns the arguments back into spine order and adds the lambda at the end. match does not
  // return the provenance of the lambda argument, so a rebuilt spine has a default one there.
  VSpine spine(parts.otherArgsReversed.rbegin(), parts.otherArgsReversed.rend());
  spine.push_back(VArg{Syntax::Provenance{}, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant,
                       Value::VLam(parts.binder, parts.env, parts.body)});
  return spine;
}

std::optional<std::pair<Syntax::Quantifier, QuantifierSpineParts>> VInfiniteQuantifier::match(const Value& v) {
  const auto* b = v.asBuiltin();
  if (!b) return std::nullopt;
  const auto* f = b->builtin.asFunction();
  // The kind is checked before `quantifier()` is read at the end; other builtin functions are
  // turned away here.
  if (!f || f->kind() != Syntax::BuiltinFunction::Kind::Quantifier) return std::nullopt;
  auto parts = VFiniteQuantifierSpine::match(b->spine);
  if (!parts) return std::nullopt;
  return std::make_pair(f->quantifier(), std::move(*parts));
}

Value VInfiniteQuantifier::build(Syntax::Quantifier q, const QuantifierSpineParts& parts) {
  return Value::VBuiltin(Builtin(Syntax::BuiltinFunction::Quantifier(q)), VFiniteQuantifierSpine::build(parts));
}

std::optional<std::pair<Syntax::Quantifier, QuantifierSpineParts>> VFiniteQuantifier::match(const Value& v) {
  const auto* fv = v.asFreeVar();
  if (!fv) return std::nullopt;
  // A finite quantifier is recognised by its standard library identifier on a free variable,
  // whereas the infinite one is a builtin. Both share the same spine pattern for their arguments.
  auto q = Libraries::StandardLibrary::toFiniteQuantifier(fv->identifier);
  if (!q) return std::nullopt;
  auto parts = VFiniteQuantifierSpine::match(fv->spine);
  if (!parts) return std::nullopt;
  return std::make_pair(*q, std::move(*parts));
}

Value VFiniteQuantifier::build(Syntax::Quantifier q, const QuantifierSpineParts& parts) {
  return Value::VFreeVar(Libraries::StandardLibrary::fromFiniteQuantifier(q), VFiniteQuantifierSpine::build(parts));
}

// ---- JSON ---------------------------------------------------------------------

namespace {
constexpr std::string_view userVariableType = "Torvane.Backend.Queries.Variable.UserVariable(UserVariable)";
constexpr std::string_view networkVariableType = "Torvane.Backend.Queries.Variable.NetworkVariable(NetworkVariable)";
// Has no constructor in parentheses, unlike the two above, because it is used while the tag is
// still unknown. Once the tag has been read, mixedVariableFromJson appends it in the same form.
constexpr std::string_view mixedVariableType = "Torvane.Backend.Queries.Variable.MixedVariable";

Json dimsToJson(const std::vector<std::int64_t>& ds) {
  return listToJson(ds, [](std::int64_t d) { return Json::integer(d); });
}

} // namespace

Json userVariableToJson(const UserVariable& v) {
  // These keys are repeated as literals in userVariableFromJson; a rename has to be made in both
  // places.
  return Json::object({{"userVarName", Json::string(v.userVarName)},
                       {"userVarDimensions", dimsToJson(v.userVarDimensions)},
                       {"unreducedUserVarName", Json::string(v.unreducedUserVarName)}});
}

Json networkVariableToJson(const NetworkVariable& v) {
  // The index key is written even when there is no index, with null as its value. The reader takes
  // null and a missing key alike as no index.
  return Json::object({{"networkName", Json::string(v.networkName)},
                       {"application", Json::integer(v.application)},
                       {"networkVarDimensions", dimsToJson(v.networkVarDimensions)},
                       {"inputOrOutput", Prelude::inputOrOutputToJson(v.inputOrOutput)},
                       {"networkVarIndices", v.networkVarIndices ? Json::integer(*v.networkVarIndices) : Json::null()}});
}

Json mixedVariableToJson(const MixedVariable& v) {
  if (const auto* u = std::get_if<UserVariable>(&v))
    return Json::object({{"tag", Json::string("UserVar")}, {"contents", userVariableToJson(*u)}});
  return Json::object(
      {{"tag", Json::string("NetworkVar")}, {"contents", networkVariableToJson(std::get<NetworkVariable>(v))}});
}

UserVariable userVariableFromJson(const Json& value) {
  using namespace Prelude::JsonReader;
  requireObject(value, userVariableType);
  UserVariable v;
  v.userVarName = readMember(value, "userVarName", userVariableType, [](const Json& j) { return readText(j); });
  v.userVarDimensions =
      readMember(value, "userVarDimensions", userVariableType, [](const Json& j) { return readInt64List(j); });
  v.unreducedUserVarName =
      readMember(value, "unreducedUserVarName", userVariableType, [](const Json& j) { return readText(j); });
  return v;
}

NetworkVariable networkVariableFromJson(const Json& value) {
  using namespace Prelude::JsonReader;
  requireObject(value, networkVariableType);
  NetworkVariable v;
  v.networkName = readMember(value, "networkName", networkVariableType, [](const Json& j) { return readText(j); });
  v.application = readMember(value, "application", networkVariableType, [](const Json& j) { return readInt64(j); });
  v.networkVarDimensions =
      readMember(value, "networkVarDimensions", networkVariableType, [](const Json& j) { return readInt64List(j); });
  v.inputOrOutput = readMember(value, "inputOrOutput", networkVariableType, [](const Json& j) { return Prelude::inputOrOutputFromJson(j); });
  // Not read through readMember, because this key is optional. A value that is present and not
  // null must still be an integer.
  if (const Json* idx = value.member("networkVarIndices"); idx && !idx->isNull())
    v.networkVarIndices = inKey("networkVarIndices", [&] { return readInt64(*idx); });
  return v;
}

MixedVariable mixedVariableFromJson(const Json& value) {
  using namespace Prelude::JsonReader;
  const std::string expectation =
      "parsing " + std::string(mixedVariableType) +
      " failed, expected Object with key \"tag\" containing one of [\"UserVar\",\"NetworkVar\"]";
  requireObject(value, mixedVariableType);
  const Json* tag = value.member("tag");
  // A missing tag and a tag that is not a string share this message and differ only in what was
  // found. `fail` must not return, as `tag` is dereferenced right after it.
  if (!tag || tag->kind() != Json::Kind::String)
    fail(expectation + ", but found " + (tag ? std::string(tag->kindName()) : "no key"));
  const std::string& t = tag->asString();
  // Unknown tags are rejected before the contents are looked up, so the comparison with "UserVar"
  // below can treat everything else as "NetworkVar".
  if (t != "UserVar" && t != "NetworkVar")
    failAt(Prelude::JsonPath().key("tag"),
           "parsing " + std::string(mixedVariableType) +
               " failed, expected tag field to be one of [\"UserVar\",\"NetworkVar\"], but found tag \"" + t + "\"");
  std::string context = std::string(mixedVariableType) + "(" + t + ")";
  const Json& contents = requireMember(value, "contents", context);
  // The return type is spelled out because the two branches return different structs, each
  // converted to the variant.
  return inKey("contents", [&]() -> MixedVariable {
    if (t == "UserVar") return userVariableFromJson(contents);
    return networkVariableFromJson(contents);
  });
}

} // namespace Torvane::Backend::Queries::Variable
