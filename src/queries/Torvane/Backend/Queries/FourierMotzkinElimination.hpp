#pragma once
// Fourier–Motzkin elimination of a set of variables from linear assertions,
// exact over rationals, and the choice of a value between recorded bounds
// when a counter-example or witness is rebuilt.
//
// Variables are eliminated in ascending variable order. The assertions that
// mention a variable are split by the sign of its coefficient into lower
// bounds (scaled to coefficient −1) and upper bounds (scaled to +1); every
// lower bound is added to every upper bound, which cancels the variable, and
// the sums replace the bounds. Nothing is simplified or pruned, so L lower and
// U upper bounds become L·U assertions.
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Backend/Queries/LinearExpr.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Verify/Core.hpp"

namespace Torvane::Backend::Queries::FourierMotzkinElimination {

using LinearExpr::MixedAssertion;
using Variable::Constant;
using Variable::MixedVariable;
using Verify::Core::FourierMotzkinVariableSolution;

struct FourierMotzkinResult {
  // One pair per variable, the most recently eliminated first.
  std::vector<std::pair<MixedVariable, FourierMotzkinVariableSolution>> solutions;
  std::vector<MixedAssertion> remaining;
};

// The most inequalities one step of the elimination may build. A step
// combines every lower bound of the variable with every upper bound, so the
// count can square with each variable: a few variables related by a few
// dozen inequalities outgrow the memory within the first steps.
inline constexpr std::uint64_t maxInequalities = std::uint64_t(1) << 20;

// Thrown by `fourierMotzkinElimination` when a step would build more than
// `maxInequalities` inequalities.
struct TooManyInequalities {};

// The pass "Fourier-Motzkin elimination" at MidDetail, with its MaxDetail
// records. Throws `TooManyInequalities` past `maxInequalities`.
FourierMotzkinResult fourierMotzkinElimination(Torvane::Prelude::Logger& logger, const std::set<MixedVariable>& variables,
                                               const std::vector<MixedAssertion>& assertions);

// The value chosen between the bounds. `onStrictBoundary` is set when the
// greatest lower and the least upper bound meet (or cross) while one of them
// is strict: a verifier answers strict constraints in their non-strict form,
// so a valid answer can put the variable exactly on the boundary. The value is
// then the boundary (the midpoint of the two values) and the caller warns.
struct FourierMotzkinValue {
  Constant value;
  bool onStrictBoundary = false;
};

// A variable that a bound mentions and the known values lack (lower bounds
// first, in order), or the value: the midpoint of the greatest lower and the
// least upper bound. With bounds on one side only, that bound (moved by 1
// inside a strict bound); without any bound, zero.
std::variant<MixedVariable, FourierMotzkinValue> reconstructFourierMotzkinVariableValue(
    const std::map<MixedVariable, Constant>& knownValues, const FourierMotzkinVariableSolution& solution);

// The warning text for a value placed on a strict boundary.
Torvane::Prelude::Doc strictBoundaryWarning(const MixedVariable& variable);

} // namespace Torvane::Backend::Queries::FourierMotzkinElimination
