#pragma once
// Sparse linear expressions and assertions over query variables, exact over
// GMP rationals, with their printed, derived-text and JSON forms; and the
// atoms of a query before linearisation (`UnreducedAssertion`).
//
// A `SparseLinearExpr<V>` denotes Σ coefficient(v)·v + constant, every
// variable standing for a tensor of `dimensions` and the constant holding the
// elements of such a tensor. The coefficient map is an ordered map keyed by
// the variable order, so an expression over 784 variables with 3 non-zero
// coefficients holds 3 entries. `addExprs` drops entries that come out as
// zero; `scaleExpr` keeps them (scaling by zero keeps the keys).
//
// Every operation is a pure function. Broken preconditions (solving for a
// variable whose coefficient is zero) raise `Syntax::developerError`.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <gmpxx.h>

#include "Torvane/Backend/Queries/Variable.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Json.hpp"
#include "Torvane/Prelude/Show.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Backend::Queries::LinearExpr {

// The foundation, also where Torvane::Backend::Prelude (the driver's module)
// has been declared by an earlier header.
namespace Prelude = Torvane::Prelude;

using Torvane::Prelude::Doc;
using Torvane::Prelude::Json;
using Torvane::Prelude::Shown;
using Variable::Constant;
using Variable::MixedVariable;
using Variable::NetworkVariable;
using Variable::Value;

// ---- Data model -------------------------------------------------------------------

// The relation of an expression to zero.
enum class Relation : std::uint8_t { Equal, LessThan, LessThanOrEqualTo };

template <class V>
struct SparseLinearExpr {
  std::vector<std::int64_t> dimensions;
  std::map<V, mpq_class> coefficients;
  Constant constantValue;

  friend bool operator==(const SparseLinearExpr&, const SparseLinearExpr&) = default;
};

template <class V>
struct Assertion {
  Relation assertionRel = Relation::Equal;
  SparseLinearExpr<V> assertionExpr;

  friend bool operator==(const Assertion&, const Assertion&) = default;
};

// Rebuilds the equality as the user wrote it from its two sides.
using VectorEqualityRel = std::function<Value(const Syntax::GenericArg<Value>&, const Syntax::GenericArg<Value>&)>;

// An equality between two tensor-valued sides, kept whole until tensor user
// variables are solved.
struct VectorEquality {
  Value assertionLHS;
  Value assertionRHS;
  std::vector<std::int64_t> assertionDims;
  VectorEqualityRel assertionOriginalRel;
};

// A query atom before linearisation: a vector equality, or any other atom
// (a normalised boolean value).
struct VectorEqualityAssertion {
  VectorEquality equality;
};
struct NonVectorEqualityAssertion {
  Value value;
};
using UnreducedAssertion = std::variant<VectorEqualityAssertion, NonVectorEqualityAssertion>;

// One query: its network variables and its assertions over them.
struct CLSTProblem {
  std::vector<NetworkVariable> variables;
  std::vector<Assertion<NetworkVariable>> assertions;
};

using MixedExpr = SparseLinearExpr<MixedVariable>;
using MixedAssertion = Assertion<MixedVariable>;

// ---- Building -----------------------------------------------------------------------

// a op b in the less-than direction: (a, rel, b), operands swapped for >= and >.
template <class T>
std::tuple<T, Relation, T> ordToRelation(T a, Syntax::OrderOp op, T b) {
  switch (op) {
  case Syntax::OrderOp::Le: return {std::move(a), Relation::LessThanOrEqualTo, std::move(b)};
  case Syntax::OrderOp::Lt: return {std::move(a), Relation::LessThan, std::move(b)};
  case Syntax::OrderOp::Ge: return {std::move(b), Relation::LessThanOrEqualTo, std::move(a)};
  case Syntax::OrderOp::Gt: return {std::move(b), Relation::LessThan, std::move(a)};
  }
  return {std::move(a), Relation::LessThanOrEqualTo, std::move(b)};
}

// A scalar constant.
template <class V>
SparseLinearExpr<V> scalarConstantExpr(const mpq_class& q) {
  return SparseLinearExpr<V>{{}, {}, Constant{q}};
}

// ---- Arithmetic ---------------------------------------------------------------------

// c1·e1 + c2·e2 with the dimensions of e1 and no zero entries. A factor of
// exactly 1 leaves its side unscaled.
template <class V>
SparseLinearExpr<V> addExprs(const mpq_class& c1, const SparseLinearExpr<V>& e1, const mpq_class& c2,
                             const SparseLinearExpr<V>& e2) {
  SparseLinearExpr<V> out;
  out.dimensions = e1.dimensions;
  const bool one1 = c1 == 1, one2 = c2 == 1;
  // One linear merge of the two ordered maps, appending at the end (amortised constant).
  auto i = e1.coefficients.begin(), ie = e1.coefficients.end();
  auto j = e2.coefficients.begin(), je = e2.coefficients.end();
  auto put = [&](const V& v, mpq_class c) {
    if (sgn(c) != 0) out.coefficients.emplace_hint(out.coefficients.end(), v, std::move(c));
  };
  while (i != ie || j != je) {
    if (j == je || (i != ie && i->first < j->first)) {
      put(i->first, one1 ? i->second : mpq_class(c1 * i->second));
      ++i;
    } else if (i == ie || j->first < i->first) {
      put(j->first, one2 ? j->second : mpq_class(c2 * j->second));
      ++j;
    } else {
      mpq_class a = one1 ? i->second : mpq_class(c1 * i->second);
      if (one2) a += j->second;
      else a += c2 * j->second;
      put(i->first, std::move(a));
      ++i, ++j;
    }
  }
  out.constantValue = Variable::addConstants(c1, e1.constantValue, c2, e2.constantValue);
  return out;
}

// c·e, every entry kept.
template <class V>
SparseLinearExpr<V> scaleExpr(const mpq_class& c, const SparseLinearExpr<V>& e) {
  SparseLinearExpr<V> out{e.dimensions, {}, Variable::scaleConstant(c, e.constantValue)};
  for (const auto& [v, a] : e.coefficients) out.coefficients.emplace_hint(out.coefficients.end(), v, c * a);
  return out;
}

// The coefficient of v, zero without an entry.
template <class V>
mpq_class lookupCoefficient(const SparseLinearExpr<V>& e, const V& v) {
  auto it = e.coefficients.find(v);
  return it == e.coefficients.end() ? mpq_class(0) : it->second;
}

[[noreturn]] void zeroCoefficientError(const std::string& operation, const Doc& variable);

// Reads e = 0 as an equation for v: Σ (−cᵤ/c)·u + (−k/c), v removed.
template <class V>
SparseLinearExpr<V> rearrangeExprToSolveFor(const V& v, const SparseLinearExpr<V>& e) {
  mpq_class c = lookupCoefficient(e, v);
  if (sgn(c) == 0) zeroCoefficientError("rearrangeExprToSolveFor", Variable::prettyVariable(v));
  mpq_class f = -1 / c;
  SparseLinearExpr<V> out = scaleExpr(f, e);
  out.coefficients.erase(v);
  return out;
}

// Removes v from t by the solution s (s = 0, v non-zero in s); t itself when
// v does not occur in t.
template <class V>
SparseLinearExpr<V> eliminateVar(const V& v, const SparseLinearExpr<V>& s, const SparseLinearExpr<V>& t) {
  auto it = t.coefficients.find(v);
  if (it == t.coefficients.end() || sgn(it->second) == 0) return t;
  mpq_class cs = lookupCoefficient(s, v);
  if (sgn(cs) == 0) zeroCoefficientError("eliminateVar", Variable::prettyVariable(v));
  SparseLinearExpr<V> out = addExprs(mpq_class(1), t, mpq_class(-(it->second / cs)), s);
  out.coefficients.erase(v);
  return out;
}

template <class V>
Assertion<V> substitute(const Assertion<V>& a, const V& v, const SparseLinearExpr<V>& s) {
  return Assertion<V>{a.assertionRel, eliminateVar(v, s, a.assertionExpr)};
}

// lhs − rhs rel 0, the dimensions of lhs.
template <class V>
Assertion<V> constructReducedAssertion(const SparseLinearExpr<V>& lhs, Relation rel, const SparseLinearExpr<V>& rhs) {
  return Assertion<V>{rel, addExprs(mpq_class(1), lhs, mpq_class(-1), rhs)};
}

// The value of e under the assignment, or the least variable of e without a value.
template <class V>
std::variant<V, Constant> evaluateExpr(const SparseLinearExpr<V>& e, const std::map<V, Constant>& assignment) {
  Constant acc = e.constantValue;
  for (const auto& [v, c] : e.coefficients) {
    auto it = assignment.find(v);
    if (it == assignment.end()) return v;
    acc = Variable::addConstants(mpq_class(1), acc, c, it->second);
  }
  return acc;
}

// ---- Assertions -------------------------------------------------------------------

template <class V>
bool isEquality(const Assertion<V>& a) {
  return a.assertionRel == Relation::Equal;
}

// Some variable with an entry (a zero entry counts) is in vs.
template <class V>
bool referencesVariables(const Assertion<V>& a, const std::set<V>& vs) {
  for (const auto& [v, c] : a.assertionExpr.coefficients)
    if (vs.count(v)) return true;
  return false;
}

// The same assertion over other variables; when f merges two variables,
// the entry of the greater one (old order) survives.
template <class W, class V, class F>
Assertion<W> mapAssertionVariables(F&& f, const Assertion<V>& a) {
  Assertion<W> out;
  out.assertionRel = a.assertionRel;
  out.assertionExpr.dimensions = a.assertionExpr.dimensions;
  out.assertionExpr.constantValue = a.assertionExpr.constantValue;
  for (const auto& [v, c] : a.assertionExpr.coefficients) out.assertionExpr.coefficients.insert_or_assign(f(v), c);
  return out;
}

// Whether every element of the constant stands in the relation to zero.
bool constantSatisfies(Relation rel, const Constant& c);

// Decides and drops the assertions without variables; nothing when one of
// them is false.
template <class V>
std::optional<std::vector<Assertion<V>>> filterTrivialAssertions(const std::vector<Assertion<V>>& as) {
  std::vector<Assertion<V>> out;
  for (const auto& a : as) {
    if (!a.assertionExpr.coefficients.empty()) out.push_back(a);
    else if (!constantSatisfies(a.assertionRel, a.assertionExpr.constantValue)) return std::nullopt;
  }
  return out;
}

// The equality applied to its two sides again (explicit, relevant, no provenance).
Value originalVectorEqualityExpr(const VectorEquality& q);

// ---- Rows for the query writers ---------------------------------------------------

// Equality, or an order operator of the syntax library.
using SparseRelation = std::optional<Syntax::OrderOp>; // nullopt: equality

// The names of a query's network variables, found by hash. The hash reads
// the numbers of a variable and the sizes of its texts and dimensions,
// which tell the variables of one query apart, not their contents (the
// table's equality compares all): every term of every query line is
// looked up.
struct NetworkVariableHash {
  std::size_t operator()(const NetworkVariable& v) const noexcept {
    std::uint64_t h = Syntax::hashMix(Syntax::hashSeed, static_cast<std::uint64_t>(v.networkVarIndices.value_or(-1)));
    h = Syntax::hashMix(h, static_cast<std::uint64_t>(v.application));
    h = Syntax::hashMix(h, static_cast<std::uint64_t>(v.inputOrOutput));
    h = Syntax::hashMix(h, v.networkName.size());
    return static_cast<std::size_t>(Syntax::hashMix(h, v.networkVarDimensions.size()));
  }
};
using NetworkVariableNames = std::unordered_map<NetworkVariable, std::string, NetworkVariableHash>;

// One term of a row, read in place: the assertion's coefficient (negated
// when the row is) and the variable's name.
struct SparseTerm {
  const mpq_class* coefficient;
  const std::string* name;
};

// A row reads the assertion and the names in place: it lives no longer
// than they do.
struct SparseRow {
  std::vector<SparseTerm> terms; // non-empty
  // Every coefficient and the constant are read negated.
  bool negated = false;
  SparseRelation relation;
  // The right-hand side is this constant, negated when the row is not: the
  // assertion's constant is on the left.
  const mpq_class* constant = nullptr;
};

// Σ coefficient·name op constant: inputs before outputs, then by element
// index (none first); a row whose coefficients are all negative is negated.
SparseRow convertToSparseFormat(const NetworkVariableNames& names, const Assertion<NetworkVariable>& a);

// ---- Printed forms ------------------------------------------------------------------

// "==", "<", "<=".
Doc prettyRelation(Relation r);
// One term with its sign: "x", "-x", "+ 2.5y", "- 0.0x".
template <class V>
Doc prettyCoefficientVar(bool first, const V& v, const mpq_class& c);
template <class V>
Doc prettySparseLinearExpr(const SparseLinearExpr<V>& e);
// The expression, a space, the relation, a space, "0.0".
template <class V>
Doc prettyAssertion(const Assertion<V>& a);
// One assertion per line; the empty document for none.
template <class V>
Doc prettyAssertions(const std::vector<Assertion<V>>& as);

// ---- Derived text forms -------------------------------------------------------------

std::string showRelation(Relation r);
// "3 % 4", "(-1) % 2".
Shown showRationalShown(const mpq_class& q);
template <class V>
Shown showSparseLinearExpr(const SparseLinearExpr<V>& e);
template <class V>
Shown showAssertion(const Assertion<V>& a);

// ---- JSON ---------------------------------------------------------------------------

Json relationToJson(Relation r);
Relation relationFromJson(const Json& value);
template <class V>
Json sparseLinearExprToJson(const SparseLinearExpr<V>& e);
template <class V>
SparseLinearExpr<V> sparseLinearExprFromJson(const Json& value);
template <class V>
Json assertionToJson(const Assertion<V>& a);
template <class V>
Assertion<V> assertionFromJson(const Json& value);
template <class V>
Json assertionsToJson(const std::vector<Assertion<V>>& as) {
  return Variable::listToJson(as, [](const Assertion<V>& a) { return assertionToJson(a); });
}
template <class V>
std::vector<Assertion<V>> assertionsFromJson(const Json& value) {
  return Prelude::JsonReader::readList(value, [](const Json& j) { return assertionFromJson<V>(j); });
}

// ---- Template definitions -------------------------------------------------------------

template <class V>
Doc prettyCoefficientVar(bool first, const V& v, const mpq_class& c) {
  std::string sign;
  if (sgn(c) > 0) sign = first ? "" : "+ ";
  else sign = first ? "-" : "- ";
  Doc var = Variable::prettyVariable(v);
  if (c == 1 || c == -1) return Doc(sign) + var;
  mpq_class magnitude = sgn(c) > 0 ? c : mpq_class(-c);
  return Doc(sign + Variable::showDoubleText(Variable::rationalToDouble(magnitude))) + var;
}

template <class V>
Doc prettySparseLinearExpr(const SparseLinearExpr<V>& e) {
  if (e.coefficients.empty()) return Variable::prettyConstant(true, e.dimensions, e.constantValue);
  std::vector<Doc> terms;
  bool first = true;
  for (const auto& [v, c] : e.coefficients) {
    terms.push_back(prettyCoefficientVar(first, v, c));
    first = false;
  }
  return Prelude::hsep(terms) + Variable::prettyConstant(false, e.dimensions, e.constantValue);
}

template <class V>
Doc prettyAssertion(const Assertion<V>& a) {
  return prettySparseLinearExpr(a.assertionExpr) + Doc(" ") + prettyRelation(a.assertionRel) + Doc(" 0.0");
}

template <class V>
Doc prettyAssertions(const std::vector<Assertion<V>>& as) {
  std::vector<Doc> docs;
  docs.reserve(as.size());
  for (const auto& a : as) docs.push_back(prettyAssertion(a));
  return Prelude::vsep(docs);
}

template <class V>
Shown showSparseLinearExpr(const SparseLinearExpr<V>& e) {
  std::string coeffs = "fromList [";
  bool first = true;
  for (const auto& [v, c] : e.coefficients) {
    if (!first) coeffs += ",";
    first = false;
    coeffs += "(" + Variable::showVariable(v).str() + "," + showRationalShown(c).str() + ")";
  }
  coeffs += "]";
  return Prelude::showRecord(
      "Sparse",
      {{"dimensions", Prelude::showListOf(e.dimensions, [](std::int64_t d) { return Prelude::showInt(d); })},
       {"coefficients", Shown(coeffs, true)},
       {"constantValue", Prelude::showListOf(e.constantValue, [](const mpq_class& q) { return showRationalShown(q); })}});
}

template <class V>
Shown showAssertion(const Assertion<V>& a) {
  return Prelude::showRecord("Assertion", {{"assertionRel", Shown(showRelation(a.assertionRel), false)},
                                           {"assertionExpr", showSparseLinearExpr(a.assertionExpr)}});
}

inline constexpr std::string_view sparseLinearExprType = "Torvane.Backend.Queries.LinearExpr.SparseLinearExpr(Sparse)";
inline constexpr std::string_view assertionType = "Torvane.Backend.Queries.LinearExpr.Assertion(Assertion)";

template <class V>
Json sparseLinearExprToJson(const SparseLinearExpr<V>& e) {
  std::vector<Json> coeffs;
  coeffs.reserve(e.coefficients.size());
  for (const auto& [v, c] : e.coefficients)
    coeffs.push_back(Json::array({Variable::variableToJson(v), Prelude::JsonReader::rationalToJson(c)}));
  return Json::object(
      {{"dimensions", Variable::listToJson(e.dimensions, [](std::int64_t d) { return Json::integer(d); })},
       {"coefficients", Json::array(std::move(coeffs))},
       {"constantValue", Variable::listToJson(e.constantValue, [](const mpq_class& q) {
          return Prelude::JsonReader::rationalToJson(q);
        })}});
}

[[noreturn]] void wrongPairLength(std::size_t found);

template <class V>
SparseLinearExpr<V> sparseLinearExprFromJson(const Json& value) {
  using namespace Variable;
  using namespace Prelude::JsonReader;
  requireObject(value, sparseLinearExprType);
  SparseLinearExpr<V> e;
  e.dimensions = readMember(value, "dimensions", sparseLinearExprType, [](const Json& j) { return readInt64List(j); });
  const Json& coeffs = requireMember(value, "coefficients", sparseLinearExprType);
  inKey("coefficients", [&] {
    const auto& items = requireArray(coeffs, "[]");
    for (std::size_t i = 0; i < items.size(); ++i)
      inIndex(i, [&] {
        const auto& pair = requireArray(items[i], "(,)");
        if (pair.size() != 2) wrongPairLength(pair.size());
        V v = inIndex(0, [&] { return JsonVariableReader<V>::read(pair[0]); });
        mpq_class c = inIndex(1, [&] { return readRational(pair[1]); });
        e.coefficients.insert_or_assign(std::move(v), std::move(c));
        return 0;
      });
    return 0;
  });
  e.constantValue = readMember(value, "constantValue", sparseLinearExprType, [](const Json& j) {
    return readList(j, [](const Json& x) { return readRational(x); });
  });
  return e;
}

template <class V>
Json assertionToJson(const Assertion<V>& a) {
  return Json::object({{"assertionRel", relationToJson(a.assertionRel)}, {"assertionExpr", sparseLinearExprToJson(a.assertionExpr)}});
}

template <class V>
Assertion<V> assertionFromJson(const Json& value) {
  using namespace Variable;
  using namespace Prelude::JsonReader;
  requireObject(value, assertionType);
  Assertion<V> a;
  a.assertionRel = readMember(value, "assertionRel", assertionType, [](const Json& j) { return relationFromJson(j); });
  a.assertionExpr =
      readMember(value, "assertionExpr", assertionType, [](const Json& j) { return sparseLinearExprFromJson<V>(j); });
  return a;
}

} // namespace Torvane::Backend::Queries::LinearExpr
