/*
 * Writes linear assertions as Marabou constraint lines and parses such lines back into terms,
 * relation and constant. Both compile functions go through one writer, which names the variables
 * and hands a single-assertion line writer to the shared query code. The reader splits a text into
 * lines, then each line into tokens, then each term into sign, number and variable. The two
 * directions are tied by the strict-line marker and by the spacing between tokens, so a change to
 * the written layout has to be matched in the reader.
 */
#include "Torvane/Verify/QueryFormat/Marabou.hpp"

#include <optional>
#include <vector>

#include "Torvane/Backend/Queries/Variable.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Misc.hpp"
#include "Torvane/Syntax/Print.hpp"
#include "Torvane/Verify/QueryFormat/Shared.hpp"

namespace Torvane::Verify::QueryFormat::Marabou {

namespace LE = Backend::Queries::LinearExpr;
namespace Var = Backend::Queries::Variable;
using Syntax::OrderOp;

namespace {

// Reverses an order (<= and >= swap, < and > swap); equality stays.
LE::SparseRelation flipRelation(LE::SparseRelation r) {
  // An unset relation stands for equality, which reads the same from both sides.
  if (!r) return r;
  switch (*r) {
  case OrderOp::Le: return OrderOp::Ge;
  case OrderOp::Lt: return OrderOp::Gt;
  case OrderOp::Ge: return OrderOp::Le;
  case OrderOp::Gt: return OrderOp::Lt;
  }
  return r;
}

const char* relationSymbol(LE::SparseRelation r) {
  if (!r) return "=";
  switch (*r) {
  case OrderOp::Le:
  case OrderOp::Lt: return "<=";
  case OrderOp::Ge:
  case OrderOp::Gt: return ">=";
  }
  return "=";
}

bool isStrict(LE::SparseRelation r) { return r && (*r == OrderOp::Lt || *r == OrderOp::Gt); }

// Appends the assertion's line to `out`.
void appendAssertion(std::string& out, const LE::NetworkVariableNames& names,
                     const LE::Assertion<Var::NetworkVariable>& assertion, bool& strictOrderFlag) {
  // Rows with fewer than two terms skip the exact form, since they are solved for their variable
  // below. For longer rows the converted row is the fallback when no exact form is returned.
  const LE::SparseRow converted = LE::convertToSparseFormat(names, assertion);
  const std::optional<Shared::ExactRow> exact =
      converted.terms.size() < 2 ? std::nullopt : Shared::exactRow(converted);
  const LE::SparseRow& row = exact ? exact->row : converted;
  // The row's numbers are read in place; a coefficient or the constant is
  // negated where the row is.
  const auto isUnit = [&](const mpq_class& c, int unit) { return c == (row.negated ? -unit : unit); };
  const bool single = row.terms.size() < 2;
  // x = c / a: the variable alone on the left, the relation turned when
  // dividing by a negative coefficient.
  const mpq_class& a = *row.terms.front().coefficient;
  // A zero coefficient leaves nothing to solve for, and the division further down would divide by
  // zero.
  if (single && sgn(a) == 0)
    Syntax::developerError(Prelude::Doc("Found an assertion whose only term") + " " +
                           Prelude::pretty(*row.terms.front().name) + " " +
                           "has the coefficient 0 when writing a Marabou query");
  LE::SparseRelation relation = row.relation;
  // The coefficient meant is negative when exactly one of the stored sign and the row's negation
  // is. For -2x + 6 <= 0 in a row that is not negated, the relation turns to >= and the constant
  // becomes -6 / -2 = 3, giving x >= 3. Were the row negated, it would mean 2x - 6 <= 0, which is
  // x <= 3 with no turn.
  if (single && (sgn(a) < 0) != row.negated) relation = flipRelation(relation);
  // The format has no strict inequalities: the line states the non-strict
  // one, and a comment line before it keeps the strict meaning, so that a
  // verifier's answer can be checked against the query as it was meant.
  // The comment line is written first; the line then repeats its terms and
  // its constant.
  const bool strict = isStrict(relation);
  if (strict) {
    strictOrderFlag = true;
    out += strictLineMarker;
  }
  // Positions are kept instead of pointers or views, because appending can reallocate the string.
  const std::size_t termsBegin = out.size();
  if (single) {
    out += *row.terms.front().name;
    out += ' ';
  } else {
    for (const LE::SparseTerm& term : row.terms) {
      // A unit coefficient is written as a bare sign, so x0 - y1 comes out as "+x0 -y1 ". The
      // space after each term is what the reader splits on.
      if (isUnit(*term.coefficient, 1)) out += '+';
      else if (isUnit(*term.coefficient, -1)) out += '-';
      else Shared::appendQueryNumber(out, *term.coefficient, row.negated);
      out += *term.name;
      out += ' ';
    }
  }
  // The terms end before the relation symbol, so the second line can repeat them and put its own
  // symbol in between.
  const std::size_t termsEnd = out.size();
  out += strict ? (*relation == OrderOp::Lt ? "<" : ">") : relationSymbol(relation);
  const std::size_t constantBegin = out.size();
  out += ' ';
  // The row states its terms plus the constant against zero, so moving the constant to the right
  // side changes its sign. That is why the negation flag is the reverse of the one used for the
  // coefficients.
  if (!single) Shared::appendQueryNumber(out, *row.constant, !row.negated);
  // The constant is -k / a for the assertion's constant k and coefficient
  // a, negated row or not. Most coefficients are 1 or -1: no division (a
  // GMP division reduces the quotient by a gcd).
  else if (a == 1 || a == -1) Shared::appendQueryNumber(out, *row.constant, a == 1);
  else Shared::appendQueryNumber(out, mpq_class(*row.constant / a), true);
  if (!strict) return;
  const std::size_t constantEnd = out.size();
  out += '\n';
  // For y0 > 0.5 the text so far is "// strict: y0 > 0.5" and a line feed. Copying the terms,
  // writing ">=" and copying the constant with its leading space adds "y0 >= 0.5".
  out.append(out, termsBegin, termsEnd - termsBegin);
  out += relationSymbol(relation);
  out.append(out, constantBegin, constantEnd - constantBegin);
}

} // namespace

namespace {

std::vector<Core::QueryText> writeMarabou(const std::vector<Var::NetworkVariable>& variables,
                                          const std::vector<LE::Assertion<Var::NetworkVariable>>& assertions,
                                          const std::vector<std::vector<std::size_t>>* queries, bool& strictOrderFlag) {
  const std::vector<std::string> names = Var::sequentialNetworkVariableNaming("x", "y", variables);
  LE::NetworkVariableNames nameOf;
  nameOf.reserve(names.size());
  // Names and variables correspond by position, and the line writer looks each variable up in this
  // map.
  for (std::size_t i = 0; i < names.size(); ++i) nameOf.insert_or_assign(variables[i], names[i]);
  return Shared::writeQueryLines(
      assertions, queries, "",
      [&](std::string& out, const LE::Assertion<Var::NetworkVariable>& a, bool& strict) {
        appendAssertion(out, nameOf, a, strict);
      },
      strictOrderFlag);
}

} // namespace

std::string compileMarabouQuery(Torvane::Prelude::Logger&, bool& strictOrderFlag, const LE::CLSTProblem& problem) {
  // A null query list asks for one text holding the whole problem, which is then joined into a
  // plain string.
  return writeMarabou(problem.variables, problem.assertions, nullptr, strictOrderFlag).front().str();
}

std::vector<Core::QueryText> compileMarabouQueries(Torvane::Prelude::Logger&, bool& strictOrderFlag,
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
      compileMarabouQuery, compileMarabouQueries};
  return format;
}

namespace {

// Being noreturn, it lets the callers use a parsed value right after their check, as readLine does
// when it dereferences a term.
[[noreturn]] void badLine(std::size_t number, const std::string& why) {
  throw Prelude::RunFailure("line " + std::to_string(number) + " " + why);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "x0", "+x0", "-y1", "2.5x1", "-0.5y1": an optional sign, an optional
// unsigned decimal, then the variable.
std::optional<QueryTerm> readTerm(std::string_view token) {
  mpq_class sign = 1;
  if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
    if (token.front() == '-') sign = -1;
    token.remove_prefix(1);
  }
  // The first x or y divides the token: what precedes it is the coefficient, what follows is the
  // index. For "-0.5y1" the sign has already been taken off, leaving the number 0.5 and the index
  // 1, so the result is output element 1 with coefficient -1/2.
  std::size_t at = token.find_first_of("xy");
  if (at == std::string_view::npos || at + 1 == token.size()) return std::nullopt;
  const std::string_view number = token.substr(0, at), index = token.substr(at + 1);
  for (char c : index)
    if (!isDigit(c)) return std::nullopt;
  // Eighteen digits always fit an unsigned long long, so the conversion below cannot throw an
  // out-of-range error.
  if (index.size() > 18) return std::nullopt;
  QueryTerm term;
  term.output = token[at] == 'y';
  term.index = static_cast<std::size_t>(std::stoull(std::string(index)));
  term.coefficient = sign;
  if (!number.empty()) {
    // The number has to start with a digit, which rejects a second sign as in "+-2x0" and a bare
    // fraction as in ".5x0".
    if (!isDigit(number.front())) return std::nullopt;
    try {
      term.coefficient *= Prelude::readFloatAsRational(number);
    } catch (const Prelude::FatalError&) {
      // The parse failure becomes an empty result, so that readLine can report the token together
      // with its line number.
      return std::nullopt;
    }
  }
  return term;
}

QueryLine readLine(std::string_view text, std::size_t number) {
  std::vector<std::string_view> tokens;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    // Empty stretches are dropped, so repeated, leading or trailing spaces make no tokens.
    if (end > start) tokens.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // The shortest constraint is one term, a relation and a constant.
  if (tokens.size() < 3) badLine(number, "is not a linear constraint: '" + std::string(text) + "'");
  QueryLine line;
  line.lineNumber = number;
  line.text = std::string(text);
  // The line is read from its end: the last token is the constant, the one before it the relation,
  // and the rest are terms. "+x0 -y1 <= 2" has four tokens, so the relation is the third and the
  // loop below reads the first two.
  const std::string_view relation = tokens[tokens.size() - 2];
  if (relation == "=") line.relation = QueryRelation::Equal;
  else if (relation == "<=") line.relation = QueryRelation::AtMost;
  else if (relation == ">=") line.relation = QueryRelation::AtLeast;
  else badLine(number, "has no relation '=', '<=' or '>=' before its constant: '" + std::string(text) + "'");
  try {
    line.constant = Prelude::readFloatAsRational(tokens.back());
  } catch (const Prelude::FatalError&) {
    badLine(number, "ends with '" + std::string(tokens.back()) + "', which is not a number");
  }
  for (std::size_t k = 0; k + 2 < tokens.size(); ++k) {
    auto term = readTerm(tokens[k]);
    if (!term) badLine(number, "holds '" + std::string(tokens[k]) + "', which is not a term such as 2.5x0 or -y1");
    line.terms.push_back(std::move(*term));
  }
  return line;
}

} // namespace

std::vector<QueryLine> readMarabouQuery(std::string_view text) {
  std::vector<QueryLine> lines;
  bool strictNext = false;
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Comment and blank lines are counted too, so the number in an error matches the position in
    // the text.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // This test has to come before the general comment test, which would match the marker as well
    // and lose the strictness. The strict form after the marker is not parsed; only the line that
    // follows supplies the numbers.
    if (line.starts_with(strictLineMarker)) {
      strictNext = true;
      continue;
    }
    // Skipping leaves strictNext as it is, so a marker still applies across blank or ordinary
    // comment lines.
    if (line.starts_with("//") || line.find_first_not_of(" \t") == std::string_view::npos) continue;
    lines.push_back(readLine(line, number));
    lines.back().strict = strictNext;
    // Strictness has a meaning only for the two inequalities, and the writer puts the marker only
    // before those.
    if (strictNext && lines.back().relation == QueryRelation::Equal)
      badLine(number, "is marked strict but is an equality: '" + lines.back().text + "'");
    // A marker covers one assertion, so the next one starts out non-strict again.
    strictNext = false;
  }
  return lines;
}

} // namespace Torvane::Verify::QueryFormat::Marabou
