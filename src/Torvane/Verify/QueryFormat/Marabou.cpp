/*
 * Writes linear assertions over network variables as Marabou property lines. Both entry points go
 * through writeMarabou, which names the variables once and hands compileAssertion to the shared
 * line writer as a callback. Each assertion is made sparse, scaled if it has a single term, and
 * then printed as terms, relation and constant. A caller's flag is passed down by reference and
 * records whether a strict inequality was weakened on the way.
 */
#include "Torvane/Verify/QueryFormat/Marabou.hpp"

#include <map>
#include <vector>

#include "Torvane/Backend/Queries/Variable.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Verify::QueryFormat::Marabou {

namespace LE = Backend::Queries::LinearExpr;
namespace Var = Backend::Queries::Variable;
using Syntax::OrderOp;

namespace {

// Reverses an order (<= and >= swap, < and > swap); equality stays.
LE::SparseRelation flipRelation(LE::SparseRelation r) {
  // An empty relation stands for equality, which relationSymbol writes as "=".
  if (!r) return r;
  switch (*r) {
  case OrderOp::Le: return OrderOp::Ge;
  case OrderOp::Lt: return OrderOp::Gt;
  case OrderOp::Ge: return OrderOp::Le;
  case OrderOp::Gt: return OrderOp::Lt;
  }
  return r;
}

// The flag is set here but not cleared, so one flag can collect the answer over many assertions;
// the caller chooses its starting value.
std::string relationSymbol(LE::SparseRelation r, bool& strictOrderFlag) {
  if (!r) return "=";
  switch (*r) {
  case OrderOp::Le: return "<=";
  case OrderOp::Ge: return ">=";
  case OrderOp::Lt: strictOrderFlag = true; return "<=";
  case OrderOp::Gt: strictOrderFlag = true; return ">=";
  }
  return "=";
}

// A coefficient of 1 or -1 is written as a bare sign. A lone term with coefficient 1 drops even
// the plus, which is the form compileAssertion's scaling produces.
std::string term(bool severalTerms, const mpq_class& c, const std::string& name) {
  if (!severalTerms && c == 1) return name;
  if (c == 1) return "+" + name;
  if (c == -1) return "-" + name;
  return Var::rationalAsFloatText(c) + name;
}

std::string compileAssertion(const std::map<Var::NetworkVariable, std::string>& names,
                             const LE::Assertion<Var::NetworkVariable>& assertion, bool& strictOrderFlag) {
  LE::SparseRow row = LE::convertToSparseFormat(names, assertion);
  const bool severalTerms = row.terms.size() >= 2;
  if (!severalTerms) {
    // x = c / a: the variable alone on the left.
    const mpq_class c = row.terms.front().first;
    // Must be ruled out before the scaling below, which divides by this coefficient.
    if (sgn(c) == 0)
      Syntax::developerError(Prelude::Doc("Found an assertion whose only term") + " " +
                             Prelude::pretty(row.terms.front().second) + " " +
                             "has the coefficient 0 when writing a Marabou query");
    // The old coefficient was copied into `c` first, as the scaling and the sign test below still
    // need it.
    row.terms.front().first = 1;
    // Most coefficients are 1 or -1: no division (a GMP division reduces
    // the quotient by a gcd).
    if (c == -1) row.constant = -row.constant;
    else if (c != 1) row.constant /= c;
    // Dividing an inequality by a negative number reverses it: -2 x0 <= 6 has its constant divided
    // to -3 and becomes x0 >= -3.
    if (sgn(c) < 0) row.relation = flipRelation(row.relation);
  }
  std::string line;
  for (const auto& [c, name] : row.terms) line += term(severalTerms, c, name) + " ";
  // The symbol is chosen after any flip. A strict relation stays strict when flipped, so the flag
  // is set either way.
  return line + relationSymbol(row.relation, strictOrderFlag) + " " + Var::rationalAsFloatText(row.constant);
}

} // namespace

namespace {

// `queries` is null for a single problem; otherwise it holds one list of indices per query of the
// partition.
std::vector<std::string> writeMarabou(const std::vector<Var::NetworkVariable>& variables,
                                      const std::vector<LE::Assertion<Var::NetworkVariable>>& assertions,
                                      const std::vector<std::vector<std::size_t>>* queries, bool& strictOrderFlag) {
  const std::vector<std::string> names = Var::sequentialNetworkVariableNaming("x", "y", variables);
  std::map<Var::NetworkVariable, std::string> nameOf;
  // Names and variables correspond by position. The map is built once from the whole variable
  // list, so a variable has the same name in every query of a partition.
  for (std::size_t i = 0; i < names.size(); ++i) nameOf.insert_or_assign(variables[i], names[i]);
  return Shared::writeQueryLines(
      assertions, queries, "",
      [&](const LE::Assertion<Var::NetworkVariable>& a, bool& strict) { return compileAssertion(nameOf, a, strict); },
      strictOrderFlag);
}

} // namespace

std::string compileMarabouQuery(Torvane::Prelude::Logger&, bool& strictOrderFlag, const LE::CLSTProblem& problem) {
  // Without a query list there is one text to return, the first element.
  return writeMarabou(problem.variables, problem.assertions, nullptr, strictOrderFlag).front();
}

std::vector<std::string> compileMarabouQueries(Torvane::Prelude::Logger&, bool& strictOrderFlag,
                                               const LE::SharedCLSTProblems& problems) {
  return writeMarabou(problems.variables, problems.assertions, &problems.queries, strictOrderFlag);
}

const Core::QueryFormat& marabouQueryFormat() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const Core::QueryFormat format{
      Core::QueryFormatID::MarabouQueries,
      Torvane::Prelude::ExternalOutputFormat{Core::prettyQueryFormatID(Core::QueryFormatID::MarabouQueries),
                                             std::nullopt, Torvane::Prelude::Doc("//"), false},
      compileMarabouQuery};
  return format;
}

} // namespace Torvane::Verify::QueryFormat::Marabou
