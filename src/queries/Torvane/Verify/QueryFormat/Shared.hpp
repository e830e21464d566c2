#pragma once
// The queries of one meta-network partition, written together. They come
// from one disjunctive normal form and share most of their assertions
// (every conjunct outside the disjunction that splits them), so each
// assertion is held once and written once. A format record's
// `compileSharedQueries` writes them.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Torvane/Backend/Queries/LinearExpr.hpp"
#include "Torvane/Prelude/Logging/Class.hpp"
#include "Torvane/Verify/QueryFormat/Core.hpp"

namespace Torvane::Backend::Queries::LinearExpr {

// One list of variables, each assertion once; a query lists the positions
// of its assertions in `assertions`, in order.
struct SharedCLSTProblems {
  std::vector<NetworkVariable> variables;
  std::vector<Assertion<NetworkVariable>> assertions;
  std::vector<std::vector<std::size_t>> queries;
};

} // namespace Torvane::Backend::Queries::LinearExpr

namespace Torvane::Verify::QueryFormat::Shared {

using Backend::Queries::LinearExpr::SharedCLSTProblems;
using NetworkAssertion = Backend::Queries::LinearExpr::Assertion<Backend::Queries::Variable::NetworkVariable>;

// A row holding a number that its written text does not state exactly
// (4/3 is written 1.3333333333333333: a query file gives every number as
// its nearest double), multiplied by the smallest positive factor that
// makes all its numbers integers: "4/3 x0 - x1 = 0" becomes
// "4 x0 - 3 x1 = 0". The rounded line would be another constraint, and a
// property whose answer lies on it could be decided by the rounding.
// Nullopt for a row written exactly already (0.1 and 0.375 are), for a
// bound (one term, coefficient 1 or -1: its number stays rounded) and for
// one whose scaled numbers exceed 2^53. The Marabou writer
// asks only for rows of two or more terms: it writes a single term as a
// bound on the variable, whose constant it divides exactly.
struct ExactRow {
  ExactRow() = default;
  ExactRow(ExactRow&&) = default; // a moved vector keeps its elements where they are
  ExactRow(const ExactRow&) = delete;
  ExactRow& operator=(const ExactRow&) = delete;
  ExactRow& operator=(ExactRow&&) = delete;
  std::vector<mpq_class> numbers; // the coefficients, then the constant
  Backend::Queries::LinearExpr::SparseRow row; // reads `numbers`, not negated
};
std::optional<ExactRow> exactRow(const Backend::Queries::LinearExpr::SparseRow& row);

// A number of a query line in its decimal form (`appendRationalAsFloatText`).
// A magnitude beyond the doubles would print as "Infinity", which states
// another query than the property's (x >= Infinity has no solution where
// x >= 10^400 has): such a number is refused with `NumberBeyondDoubles`,
// which the property's compiler turns into its error. A magnitude below
// the smallest double is written as 0.0, as any number is rounded to its
// nearest double.
struct NumberBeyondDoubles {};
void appendQueryNumber(std::string& out, const mpq_class& q, bool negated = false);

// The writers' common part. One line per assertion, appended to a text by
// `line` (which sets the flag when it weakens a strict inequality), each
// distinct assertion written once into one pool that the texts share:
// every query's text is `preamble`, then its lines joined by line feeds.
// `queries` null: one query of all assertions in order.
using AssertionLine = std::function<void(std::string& out, const NetworkAssertion&, bool& strictOrderFlag)>;
std::vector<Core::QueryText> writeQueryLines(const std::vector<NetworkAssertion>& assertions,
                                         const std::vector<std::vector<std::size_t>>* queries, const std::string& preamble,
                                         const AssertionLine& line, bool& strictOrderFlag);

} // namespace Torvane::Verify::QueryFormat::Shared
