#pragma once
// Gaussian elimination of a list of variables from linear equations (each
// expression stands for expression = 0), exact over rationals.
//
// Variables are taken from the last to the first. For each, the first current
// equation (in input order) with a non-zero coefficient is the pivot; it is
// scaled so that the coefficient is 1, kept as the variable's solution, and
// the variable is eliminated from every other current equation. Solutions are
// never substituted back into earlier ones. An index from each variable to the
// equations that mention it keeps the work proportional to the entries
// touched, so a sparse system with one equation per variable costs close to
// linear time in its non-zero entries.
#include <cstdint>
#include <set>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Backend/Queries/LinearExpr.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Verify/Core.hpp"

namespace Torvane::Backend::Queries::GaussianElimination {

using LinearExpr::MixedExpr;
using Variable::Constant;
using Variable::MixedVariable;

struct GaussianResult {
  // One (variable, scaled pivot) per solved variable, in the order of the given list.
  std::vector<std::pair<MixedVariable, MixedExpr>> solutions;
  // The equations never used as a pivot, solved variables eliminated, in input order.
  std::vector<MixedExpr> remaining;
  // Positions (in the input list) of the equations used as pivots.
  std::set<std::int64_t> usedPositions;
};

// The pass "Gaussian elimination of user variables" at MidDetail, with its
// MaxDetail records.
GaussianResult gaussianElimination(Torvane::Prelude::Logger& logger, const std::vector<MixedVariable>& variables,
                                   const std::vector<MixedExpr>& equations);

// The value of the solution's expression under the assignment, or the least
// variable of it that the assignment lacks.
std::variant<MixedVariable, Constant> reconstructGaussianVariableValue(const std::map<MixedVariable, Constant>& assignment,
                                                                       const Verify::Core::GaussianVariableSolution& solution);

} // namespace Torvane::Backend::Queries::GaussianElimination
