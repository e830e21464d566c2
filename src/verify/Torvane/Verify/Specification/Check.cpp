/*
 * Evaluates the linear lines of a query at a verifier's answer in exact rational arithmetic and
 * judges whether the point satisfies them. Each line gets its own tolerance, which decides between
 * a fault, a point on the edge of a strict line, and a solution. The same tolerance sets how far
 * strict bounds are moved when the query is written again in tightened form. All of this reads one
 * flat list of values, inputs first and outputs after them, and a variable outside that list ends
 * in a `RunFailure`.
 */
#include "Torvane/Verify/Specification/Check.hpp"

#include <algorithm>
#include <string_view>

#include "Torvane/Backend/Queries/Variable.hpp"
#include "Torvane/Verify/QueryFormat/Shared.hpp"
#include "Torvane/Prelude/Exception.hpp"

namespace Torvane::Verify::Specification::Check {

namespace Marabou = Torvane::Verify::QueryFormat::Marabou;
using Marabou::QueryRelation;

namespace {

const mpq_class& valueOf(const Marabou::QueryTerm& term, std::size_t inputCount, const std::vector<mpq_class>& values) {
  const std::size_t position = term.output ? inputCount + term.index : term.index;
  // An input index is held against `inputCount` as well, or x3 with three inputs would silently
  // read y0. With three inputs, y1 is at position 4.
  if ((!term.output && term.index >= inputCount) || position >= values.size())
    throw Torvane::Prelude::RunFailure(
        std::string("The query file names ") + (term.output ? "y" : "x") + std::to_string(term.index) +
        ", but the verifier gave " +
        (term.output ? std::to_string(values.size() - std::min(values.size(), inputCount)) + " output values"
                     : std::to_string(inputCount) + " input values"));
  return values[position];
}

mpq_class lineValue(const QueryLine& line, std::size_t inputCount, const std::vector<mpq_class>& values) {
  mpq_class sum = 0;
  for (const auto& term : line.terms) sum += term.coefficient * valueOf(term, inputCount, values);
  return sum;
}

const mpq_class& epsilon() {
  static const mpq_class e(1, 1000000);
  return e;
}

} // namespace

// Scales with the line's own numbers; the 1 added to each value keeps a term counting when its
// variable is zero. For 2 x0 - y0 <= 3 at x0 = 1, y0 = 0 the size is 3 + 4 + 1 = 8, so the
// tolerance is 0.000008.
mpq_class tolerance(const QueryLine& line, std::size_t inputCount, const std::vector<mpq_class>& values) {
  mpq_class size = abs(line.constant);
  for (const auto& term : line.terms) size += abs(term.coefficient) * (1 + abs(valueOf(term, inputCount, values)));
  return epsilon() * size;
}

// The result points into `lines`, which must outlive it.
AnswerCheck checkAnswer(const std::vector<QueryLine>& lines, std::size_t inputCount,
                        const std::vector<mpq_class>& values) {
  AnswerCheck boundary;
  for (const QueryLine& line : lines) {
    mpq_class value = lineValue(line, inputCount, values);
    const mpq_class tol = tolerance(line, inputCount, values);
    // How far inside its half-space the point lies (negative: outside).
    mpq_class slack;
    switch (line.relation) {
    case QueryRelation::Equal: slack = -abs(value - line.constant); break;
    case QueryRelation::AtMost: slack = line.constant - value; break;
    case QueryRelation::AtLeast: slack = value - line.constant; break;
    }
    // Returns at once, so a fault on a later line outranks a boundary already noted.
    if (slack < -tol) return AnswerCheck{AnswerKind::Fault, &line, std::move(value)};
    // Only the first strict line met within tolerance, on either side of its bound, is kept.
    if (line.strict && slack <= tol && boundary.kind == AnswerKind::Solution)
      boundary = AnswerCheck{AnswerKind::Boundary, &line, std::move(value)};
  }
  return boundary;
}

std::optional<std::string> tightenedQuery(const std::vector<QueryLine>& lines, std::size_t inputCount,
                                          const std::vector<mpq_class>& values) {
  std::string text;
  for (const QueryLine& line : lines) {
    if (!text.empty()) text += '\n';
    if (!line.strict) {
      text += line.text;
      continue;
    }
    // The bound moves into the half-space by a hundred tolerances: with a tolerance of 0.000008,
    // an upper bound of 3 becomes 2.9992.
    const mpq_class margin = 100 * tolerance(line, inputCount, values);
    const bool atLeast = line.relation == QueryRelation::AtLeast;
    const mpq_class constant = atLeast ? mpq_class(line.constant + margin) : mpq_class(line.constant - margin);
    // The line's text up to its constant, which is its last token.
    std::string_view head = line.text;
    while (!head.empty() && (head.back() == ' ' || head.back() == '\t')) head.remove_suffix(1);
    // Trailing blanks had to go first, or this would find one of them and keep the old constant.
    // The relation sign stays as written.
    head = head.substr(0, head.rfind(' ') + 1);
    text += head;
    try {
      Torvane::Verify::QueryFormat::Shared::appendQueryNumber(text, constant);
    } catch (const Torvane::Verify::QueryFormat::Shared::NumberBeyondDoubles&) {
      // One constant that cannot be written gives up the whole query, not just its line.
      return std::nullopt;
    }
  }
  return text;
}

std::string describeValues(const QueryLine& line, std::size_t inputCount, const std::vector<mpq_class>& values) {
  namespace Var = Torvane::Backend::Queries::Variable;
  std::string out;
  for (const auto& term : line.terms) {
    if (!out.empty()) out += ", ";
    out += (term.output ? "y" : "x") + std::to_string(term.index) + " = " +
           Var::rationalAsFloatText(valueOf(term, inputCount, values));
  }
  return out;
}

} // namespace Torvane::Verify::Specification::Check
