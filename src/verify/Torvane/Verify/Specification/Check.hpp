#pragma once
// Checking a verifier's satisfying assignment against the query it answered,
// before the assignment is reported as a counter-example or a witness.
//
// The Marabou query format has no strict inequalities, so a strict one is
// written non-strict (with a marker comment before it, see
// `QueryFormat/Marabou.hpp`). A verifier then answers a weaker query, and its
// point may lie exactly on the boundary the property excludes. Such a point
// satisfies the relaxed query only: it is neither a counter-example nor a
// witness. The check reads the query file back, strict lines strict, and
// compares every line with the verifier's values in exact arithmetic.
//
// Tolerance. Verifiers compute in floating point and print rounded
// decimals, so a line is judged with a tolerance that scales with its size:
// for a line sum(c_i * v_i) REL c at the verifier's values v_i,
//   tol = 1e-6 * (|c| + sum(|c_i| * (1 + |v_i|))).
// It covers six printed decimal places per value (an absolute error of
// 5e-7 each) and the solver's own feasibility tolerance, which is relative
// and of the same order or smaller; the |c| term covers the rounding of the
// file's numbers to doubles (relative 2^-53). A non-strict line holds when
// it is violated by at most tol; a strict line holds only when it is
// satisfied by more than tol, and lies on the boundary when it is within
// tol of equality. Being generous here can only turn a genuine point into a
// boundary point, never the reverse.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "Torvane/Verify/QueryFormat/Marabou.hpp"

namespace Torvane::Verify::Specification::Check {

using Torvane::Verify::QueryFormat::Marabou::QueryLine;

enum class AnswerKind {
  Solution, // every line holds (strict ones strictly)
  Boundary, // every non-strict line holds, some strict line only with equality
  Fault,    // some line is violated: the verifier's point is not a solution
};

struct AnswerCheck {
  AnswerKind kind = AnswerKind::Solution;
  // The first violated line (Fault) or the first boundary line (Boundary).
  const QueryLine* line = nullptr;
  // Its value sum(c_i * v_i) at the verifier's point.
  mpq_class value;
};

// The values of a query's variables: x<i> is values[i], y<j> is
// values[inputCount + j], as the verifier lists inputs then outputs.
// Raises a RunFailure when a line names a variable beyond the values.
AnswerCheck checkAnswer(const std::vector<QueryLine>& lines, std::size_t inputCount,
                        const std::vector<mpq_class>& values);

// The tolerance of one line at the values (see above).
mpq_class tolerance(const QueryLine& line, std::size_t inputCount, const std::vector<mpq_class>& values);

// A query that asks again with every strict line moved inside its boundary
// by a margin of 100 times its tolerance at the given (boundary) point: "y0
// >= 0.5" stands for "y0 > 0.5" and becomes "y0 >= 0.5002". A point of this
// query that the verifier finds satisfies the strict lines by far more than
// their tolerance, unless its values are much larger than the boundary
// point's; it is checked against the original lines all the same. The text
// holds the lines only, one per line. Nullopt when a tightened constant is
// beyond the doubles (the line would read "Infinity", which states another
// query): the point is then not asked about again.
std::optional<std::string> tightenedQuery(const std::vector<QueryLine>& lines, std::size_t inputCount,
                           const std::vector<mpq_class>& values);

// "x0 = 0.5, y0 = 0.5" for the variables the line names, for messages.
std::string describeValues(const QueryLine& line, std::size_t inputCount, const std::vector<mpq_class>& values);

} // namespace Torvane::Verify::Specification::Check
