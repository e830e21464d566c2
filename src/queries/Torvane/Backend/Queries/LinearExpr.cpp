/*
 * Turns assertions over network variables into rows for the query writers, and gives relations and
 * rationals their text and JSON forms. A row is built by checking the assertion, ordering its
 * terms, then choosing sign and relation together from the signs seen. JSON reading compares
 * against the text that showRelation writes, so changing those strings changes the stored format.
 * The two error helpers serve the header's templates, which rely on them not returning.
 */
#include "Torvane/Backend/Queries/LinearExpr.hpp"

#include <algorithm>

#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Backend::Queries::LinearExpr {

using Torvane::Prelude::JsonDecodeError;

// Callers divide by the coefficient right after this check, so returning from here would mean
// dividing by zero.
void zeroCoefficientError(const std::string& operation, const Doc& variable) {
  Syntax::developerError(Doc(operation + ": the variable ") + Prelude::squotes(variable) +
                         Doc(" has no non-zero coefficient in the expression"));
}

// The elements {-1, 0} satisfy <= but not <. An empty constant satisfies every relation, because
// all_of over nothing is true.
bool constantSatisfies(Relation rel, const Constant& c) {
  return std::all_of(c.begin(), c.end(), [rel](const mpq_class& q) {
    switch (rel) {
    case Relation::Equal: return sgn(q) == 0;
    case Relation::LessThan: return sgn(q) < 0;
    case Relation::LessThanOrEqualTo: return sgn(q) <= 0;
    }
    return false;
  });
}

Value originalVectorEqualityExpr(const VectorEquality& q) {
  auto arg = [](const Value& v) {
    return Syntax::GenericArg<Value>{Syntax::Provenance{}, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, v};
  };
  return q.assertionOriginalRel(arg(q.assertionLHS), arg(q.assertionRHS));
}

// For example, -2x - 3y + 5 <= 0 has only negative coefficients, so it reads as 2x + 3y >= 5,
// while 2x - 3y + 5 <= 0 stays 2x - 3y <= -5.
SparseRow convertToSparseFormat(const NetworkVariableNames& names, const Assertion<NetworkVariable>& a) {
  const auto& e = a.assertionExpr;
  if (e.coefficients.empty()) Syntax::developerError(Doc("Found trivial assertion"));
  if (e.constantValue.empty()) Syntax::developerError(Doc("Found an assertion without a constant when converting to sparse format"));
  // The terms point into the assertion and the names: nothing is copied.
  SparseRow row;
  row.terms.reserve(e.coefficients.size());
  bool allNegative = true;
  auto add = [&](const NetworkVariable& v, const mpq_class& c) {
    auto it = names.find(v);
    if (it == names.end())
      Syntax::developerError(Doc("Unknown variable ") + Variable::prettyNetworkVariable(v) +
                             Doc(" when converting to sparse format"));
    // A zero coefficient counts as non-negative, so a row that holds one is never negated.
    if (sgn(c) >= 0) allNegative = false;
    row.terms.push_back(SparseTerm{&c, &it->second});
  };
  if (e.coefficients.size() == 1) {
    add(e.coefficients.begin()->first, e.coefficients.begin()->second);
  } else {
    std::vector<std::pair<const NetworkVariable*, const mpq_class*>> entries;
    entries.reserve(e.coefficients.size());
    for (const auto& [v, c] : e.coefficients) entries.emplace_back(&v, &c);
    // The sort is stable, so variables that tie on both keys keep their map order and the row
    // comes out the same each time.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) {
      return std::tie(x.first->inputOrOutput, x.first->networkVarIndices) <
             std::tie(y.first->inputOrOutput, y.first->networkVarIndices);
    });
    for (const auto& [v, c] : entries) add(*v, *c);
  }
  row.negated = allNegative;
  row.constant = &e.constantValue[0];
  // Negating both sides turns an order relation around but leaves an equality as it is.
  switch (a.assertionRel) {
  case Relation::Equal: row.relation = std::nullopt; break;
  case Relation::LessThan: row.relation = allNegative ? Syntax::OrderOp::Gt : Syntax::OrderOp::Lt; break;
  case Relation::LessThanOrEqualTo: row.relation = allNegative ? Syntax::OrderOp::Ge : Syntax::OrderOp::Le; break;
  }
  return row;
}

Doc prettyRelation(Relation r) {
  switch (r) {
  case Relation::Equal: return Doc("==");
  case Relation::LessThan: return Doc("<");
  case Relation::LessThanOrEqualTo: return Doc("<=");
  }
  return Doc();
}

std::string showRelation(Relation r) {
  switch (r) {
  case Relation::Equal: return "Equal";
  case Relation::LessThan: return "LessThan";
  case Relation::LessThanOrEqualTo: return "LessThanOrEqualTo";
  }
  return "";
}

// GMP's canonical form keeps the sign in the numerator, so -1/2 is passed on as "-1" and "2".
Shown showRationalShown(const mpq_class& q) { return Prelude::showRatioDigits(q.get_num().get_str(), q.get_den().get_str()); }

Json relationToJson(Relation r) { return Json::string(showRelation(r)); }

Relation relationFromJson(const Json& value) {
  constexpr std::string_view context = "Torvane.Backend.Queries.LinearExpr.Relation";
  if (value.kind() != Json::Kind::String) throw JsonDecodeError(Prelude::jsonTypeMismatch(context, "String", value));
  const std::string& s = value.asString();
  // A relation missing from this list could be written but not read back.
  for (Relation r : {Relation::Equal, Relation::LessThan, Relation::LessThanOrEqualTo})
    if (s == showRelation(r)) return r;
  throw JsonDecodeError("parsing " + std::string(context) +
                        " failed, expected one of the tags [\"Equal\",\"LessThan\",\"LessThanOrEqualTo\"], but found tag \"" +
                        s + "\"");
}

// The pair reader indexes both elements right after its length check, so this must throw.
void wrongPairLength(std::size_t found) {
  throw JsonDecodeError("parsing (,) failed, expected Array of length 2, but encountered an Array of length " +
                        std::to_string(found));
}

} // namespace Torvane::Backend::Queries::LinearExpr
