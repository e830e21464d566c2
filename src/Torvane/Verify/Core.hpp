#pragma once
// Addresses of single properties.
//
// Only what messages and warnings need is here so far; query results,
// meta-network entries and the JSON forms join this module with the
// verification data.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "Torvane/Backend/Queries/LinearExpr.hpp"
#include "Torvane/Backend/Queries/Variable.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Json.hpp"
#include "Torvane/Prelude/Show.hpp"

namespace Torvane::Verify::Core {

// One single property: a property declaration, or one element of a property
// that is a tensor of properties.
struct PropertyAddress {
  std::string propertyName;
  std::vector<std::int64_t> propertyIndices;
};

// The name, then "!" and the index for each index in stored order ("p!0!1").
inline Prelude::Doc prettyPropertyAddress(const PropertyAddress& address) {
  std::string text = address.propertyName;
  for (std::int64_t i : address.propertyIndices) text += "!" + std::to_string(i);
  return Prelude::Doc(text);
}

// ---- Variable normalisation steps and their solutions ----------------------------
//
// Every change of a query's variables is recorded as a step; the list of a
// query is undone from its last step to its first to rebuild the user's
// variables from a verifier's assignment. Printed forms are for logs,
// derived text forms for diagnostics, the JSON forms are part of the
// verification plan files.

// The equality a variable was solved from, rearranged to give its value.
struct GaussianVariableSolution {
  Backend::Queries::LinearExpr::SparseLinearExpr<Backend::Queries::Variable::MixedVariable> solutionEquality;
};

// Constructor `FMSolution`: the bounds recorded when the variable was
// eliminated, each solved for it (it does not occur in them).
struct FourierMotzkinVariableSolution {
  std::vector<Backend::Queries::LinearExpr::Assertion<Backend::Queries::Variable::MixedVariable>> lowerBounds;
  std::vector<Backend::Queries::LinearExpr::Assertion<Backend::Queries::Variable::MixedVariable>> upperBounds;
};

struct EliminateViaGaussian {
  Backend::Queries::Variable::MixedVariable variable;
  GaussianVariableSolution solution;
};
struct EliminateViaFourierMotzkin {
  Backend::Queries::Variable::MixedVariable variable;
  FourierMotzkinVariableSolution solution;
};
// A tensor variable replaced by its scalar element variables.
struct Reduce {
  Backend::Queries::Variable::MixedVariable variable;
};
// A network variable introduced in place of a network application.
struct Introduce {
  Backend::Queries::Variable::MixedVariable variable;
};

// Constructors in this order (the JSON reader tries the tags in it).
using VariableNormalisationStep = std::variant<EliminateViaGaussian, EliminateViaFourierMotzkin, Reduce, Introduce>;

// "EliminateGaussian[ x = y - 2.0 ]", "EliminateFourierMotzkin[ x ]",
// "Reduce[ x ]", "Introduce[ f₀[input] ]".
Prelude::Doc prettyVariableNormalisationStep(const VariableNormalisationStep& step);
// The library's list form, aligned at the current column.
Prelude::Doc prettyVariableNormalisationSteps(const std::vector<VariableNormalisationStep>& steps);
// The printed form of `solutionEquality`.
Prelude::Doc prettyGaussianVariableSolution(const GaussianVariableSolution& s);
Prelude::Doc prettyGaussianVariableSolutions(const std::vector<GaussianVariableSolution>& ss);

// "EliminateViaGaussian (UserVar (...)) (GaussianVariableSolution {...})",
// parenthesised as a constructor argument.
Prelude::Shown showVariableNormalisationStep(const VariableNormalisationStep& step);
Prelude::Shown showGaussianVariableSolution(const GaussianVariableSolution& s);
Prelude::Shown showFourierMotzkinVariableSolution(const FourierMotzkinVariableSolution& s);

// {"tag": ..., "contents": [variable, solution]} for the eliminations,
// {"tag": ..., "contents": variable} for `Reduce` and `Introduce`.
Prelude::Json variableNormalisationStepToJson(const VariableNormalisationStep& step);
Prelude::Json variableNormalisationStepsToJson(const std::vector<VariableNormalisationStep>& steps);
Prelude::Json gaussianVariableSolutionToJson(const GaussianVariableSolution& s);
Prelude::Json fourierMotzkinVariableSolutionToJson(const FourierMotzkinVariableSolution& s);
// Readers; failures are `Variable::JsonPathError`s.
VariableNormalisationStep variableNormalisationStepFromJson(const Prelude::Json& value);
std::vector<VariableNormalisationStep> variableNormalisationStepsFromJson(const Prelude::Json& value);
GaussianVariableSolution gaussianVariableSolutionFromJson(const Prelude::Json& value);
FourierMotzkinVariableSolution fourierMotzkinVariableSolutionFromJson(const Prelude::Json& value);

} // namespace Torvane::Verify::Core
