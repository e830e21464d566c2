#pragma once
// Elimination of the user's quantified variables from the queries of one
// meta-network partition.
//
// Per query (one conjunction of assertions over mixed variables): the
// equalities that mention user variables solve them by Gaussian elimination,
// the solutions are substituted into the inequalities, any user variable left
// is removed by Fourier–Motzkin elimination (with a warning), and the rest is
// converted to network variables. Every eliminated variable is recorded as a
// step so a verifier's assignment can be mapped back to the user's variables.
#include <set>
#include <variant>
#include <vector>

#include "Torvane/Backend/Queries/LinearExpr.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Verify/Core.hpp"

namespace Torvane::Backend::Queries::UserVariableElimination {

using LinearExpr::CLSTProblem;
using LinearExpr::MixedAssertion;
using Variable::MixedVariable;
using Variable::NetworkVariable;
using Variable::UserVariable;
using Verify::Core::VariableNormalisationStep;

// A finished query and the steps that rebuild the user variables from it.
struct EliminatedQuery {
  CLSTProblem problem;
  std::vector<VariableNormalisationStep> steps;
};

// A query decided without a verifier (true or false), or a query to run.
using QueryOutcome = std::variant<bool, EliminatedQuery>;

// One query: `userVariables` are the scalar user variables of the partition
// (S is their set; the list is the order of Gaussian elimination),
// `networkVariables` the reduced network variables, `conjunction` the query's
// assertions, `priorSteps` the steps of the earlier stages (they come first
// in the query's steps). `property` names the property in the warning and in
// the developer error of a user variable that survives.
QueryOutcome eliminateUserVariablesInQuery(Torvane::Prelude::Logger& logger, const Compile::Error::DeclProvenance& property,
                                           const std::vector<UserVariable>& userVariables,
                                           const std::vector<NetworkVariable>& networkVariables,
                                           const std::vector<MixedAssertion>& conjunction,
                                           const std::vector<VariableNormalisationStep>& priorSteps);

// The value of a user variable solved from a vector equality, as a
// normalised expression over the variable list (innermost first): the
// negated constant, minus each other variable with coefficient 1, plus each
// with coefficient −1. Other coefficients are a developer error; callers
// keep such equalities for the element-wise stage instead.
Variable::Value solvedVariableValue(const UserVariable& u, const std::vector<MixedVariable>& variables,
                                    const LinearExpr::MixedExpr& row);

// Whether every coefficient of the row other than u's is 1 or −1, so that
// `solvedVariableValue` can express the solution with vector addition and
// subtraction.
bool hasUnitCoefficients(const UserVariable& u, const LinearExpr::MixedExpr& row);

} // namespace Torvane::Backend::Queries::UserVariableElimination
