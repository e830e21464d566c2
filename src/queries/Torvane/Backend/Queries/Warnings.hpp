#pragma once
// The warnings of query compilation: variables eliminated by
// Fourier-Motzkin elimination, properties decided without the verifier,
// and strict inequalities weakened for a verifier.
#include <set>
#include <string>

#include "Torvane/Backend/Queries/Variable.hpp"
#include "Torvane/Compile/Warning.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Verify/Core.hpp"
#include "Torvane/Verify/QueryFormat/Core.hpp"

namespace Torvane::Compile::Warning {

// A property whose quantified variables had to be eliminated by
// Fourier-Motzkin elimination: the variables not directly related to a
// network's inputs or outputs.
struct ResortingtoFMElimination {
  std::string property;
  std::set<Backend::Queries::Variable::MixedVariable> variables;
};
Torvane::Prelude::Doc explainWarning(const ResortingtoFMElimination& w);

// A property decided without calling the verifier.
struct TrivialProperty {
  Verify::Core::PropertyAddress address;
  bool value;
};
Torvane::Prelude::Doc explainWarning(const TrivialProperty& w);

// A property whose queries contain strict inequalities that the format's
// verifier only supports as non-strict ones.
struct UnsoundStrictOrderConversion {
  std::string property;
  Verify::QueryFormat::Core::QueryFormatID format;
};
Torvane::Prelude::Doc explainWarning(const UnsoundStrictOrderConversion& w);

} // namespace Torvane::Compile::Warning
