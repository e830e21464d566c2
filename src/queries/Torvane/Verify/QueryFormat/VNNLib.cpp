/*
 * Turns linear constraints over network variables into query text. The single-problem and
 * shared-problem entry points both go through `writeVNNLib`, which names the variables, builds the
 * declarations as a preamble and has `Shared::writeQueryLines` call `appendAssertion` for the
 * assertions the queries use. `vnnlibQueryFormat` packs both entry points into the record that
 * callers receive.
 */
#include "Torvane/Verify/QueryFormat/VNNLib.hpp"

#include <vector>

#include "Torvane/Backend/Queries/Variable.hpp"
#include "Torvane/Verify/QueryFormat/Shared.hpp"

namespace Torvane::Verify::QueryFormat::VNNLib {

namespace LE = Backend::Queries::LinearExpr;
namespace Var = Backend::Queries::Variable;
using Syntax::OrderOp;

namespace {
// The empty sum: a complete term whose value is zero.
const std::string emptySum = "0.0";
} // namespace

std::string compileVariable(const std::string& name) { return "(declare-fun " + name + " () Real)"; }

std::string compileRel(LE::SparseRelation relation) {
  // An empty relation stands for equality.
  if (!relation) return "=";
  switch (*relation) {
  case OrderOp::Le: return "<=";
  case OrderOp::Lt: return "<";
  case OrderOp::Ge: return ">=";
  case OrderOp::Gt: return ">";
  }
  return "=";
}

// Makes the sum so far the left operand, so repeated calls nest to the left: "0.0" with (1, X_0)
// gives "(+ 0.0 X_0)", and then (-2.5, X_1) gives "(- (+ 0.0 X_0) (* 2.5 X_1))".
std::string compileVar(const std::string& sum, const std::pair<mpq_class, std::string>& term) {
  const auto& [c, name] = term;
  if (c == 1) return "(+ " + sum + " " + name + ")";
  if (c == -1) return "(- " + sum + " " + name + ")";
  // A product never holds a negative number: the operator carries the sign.
  if (sgn(c) >= 0) return "(+ " + sum + " (* " + Var::rationalAsFloatText(c) + " " + name + "))";
  return "(- " + sum + " (* " + Var::rationalAsFloatText(mpq_class(-c)) + " " + name + "))";
}

void appendAssertion(std::string& line, const LE::NetworkVariableNames& names, const LE::Assertion<Var::NetworkVariable>& a) {
  const LE::SparseRow converted = LE::convertToSparseFormat(names, a);
  const std::optional<Shared::ExactRow> exact = Shared::exactRow(converted);
  // `row` refers into one of the two locals above, so both must live until the line is complete.
  const LE::SparseRow& row = exact ? exact->row : converted;
  // The sum nests to the left, as `compileVar` applied term after term
  // builds it: every operator opens in front of the empty sum, and each
  // term closes its own. A term's sign goes to its operator, so a product
  // holds the coefficient's magnitude.
  const auto negative = [&](const LE::SparseTerm& t) { return row.negated ? sgn(*t.coefficient) > 0 : sgn(*t.coefficient) < 0; };
  line += "(assert (";
  line += compileRel(row.relation);
  line += ' ';
  // The outermost operator belongs to the last term, hence the reverse walk: for X_0 - 2.5 X_1 it
  // writes "(- (+ ", and the forward loop below then closes the innermost term first. A row
  // without terms leaves just the empty sum.
  for (auto it = row.terms.rbegin(); it != row.terms.rend(); ++it) line += negative(*it) ? "(- " : "(+ ";
  line += emptySum;
  for (const LE::SparseTerm& t : row.terms) {
    line += ' ';
    if (*t.coefficient == 1 || *t.coefficient == -1) line += *t.name;
    else {
      line += "(* ";
      // Negating a negative coefficient leaves its magnitude, since the sign is already in the
      // operator. A throw from here leaves `line` partly written.
      Shared::appendQueryNumber(line, *t.coefficient, sgn(*t.coefficient) < 0);
      line += ' ';
      line += *t.name;
      line += ')';
    }
    line += ')';
  }
  line += ' ';
  // The constant moves to the right-hand side and so changes sign: X_0 + 0.5 <= 0 ends in -0.5. In
  // a negated row the two sign changes cancel, and the stored constant is written as it is.
  Shared::appendQueryNumber(line, *row.constant, !row.negated);
  line += "))";
}

std::string compileAssertion(const LE::NetworkVariableNames& names, const LE::Assertion<Var::NetworkVariable>& a) {
  std::string line;
  appendAssertion(line, names, a);
  return line;
}

namespace {

std::vector<Core::QueryText> writeVNNLib(const std::vector<Var::NetworkVariable>& variables,
                                         const std::vector<LE::Assertion<Var::NetworkVariable>>& assertions,
                                         const std::vector<std::vector<std::size_t>>* queries) {
  const std::vector<std::string> names = Var::sequentialNetworkVariableNaming("X_", "Y_", variables);
  LE::NetworkVariableNames nameOf;
  nameOf.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) nameOf.insert_or_assign(variables[i], names[i]);
  std::string declarations;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) declarations += "\n";
    declarations += compileVariable(names[i]);
  }
  // This line feed separates the declarations from the first assertion; with no assertions it
  // stays at the end of the text.
  declarations += "\n";
  // Strict relations are written as they are, so the callback leaves the flag alone; the variable
  // only fills the reference parameter.
  bool unused = false;
  return Shared::writeQueryLines(
      assertions, queries, declarations,
      [&](std::string& out, const LE::Assertion<Var::NetworkVariable>& a, bool&) { appendAssertion(out, nameOf, a); },
      unused);
}

} // namespace

std::string compileVNNLibQuery(Torvane::Prelude::Logger&, const LE::CLSTProblem& problem) {
  // Null `queries` yields exactly one text, even without assertions, so `front()` is valid.
  return writeVNNLib(problem.variables, problem.assertions, nullptr).front().str();
}

std::vector<Core::QueryText> compileVNNLibQueries(Torvane::Prelude::Logger&, const LE::SharedCLSTProblems& problems) {
  return writeVNNLib(problems.variables, problems.assertions, &problems.queries);
}

const Core::QueryFormat& vnnlibQueryFormat() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const Core::QueryFormat format{
      Core::QueryFormatID::VNNLibQueries,
      Torvane::Prelude::ExternalOutputFormat{Core::prettyQueryFormatID(Core::QueryFormatID::VNNLibQueries),
                                             std::nullopt, Torvane::Prelude::Doc(";"), true},
      [](Torvane::Prelude::Logger& logger, bool&, const LE::CLSTProblem& problem) {
        return compileVNNLibQuery(logger, problem);
      },
      [](Torvane::Prelude::Logger& logger, bool&, const LE::SharedCLSTProblems& problems) {
        return compileVNNLibQueries(logger, problems);
      }};
  return format;
}

} // namespace Torvane::Verify::QueryFormat::VNNLib
