#pragma once
// Compile warnings: conditions that deserve the user's attention but never
// stop a compilation. A pass that meets one builds the warning and logs it
// at once (`logCompileWarning`); the logger writes "Warning: " before the
// text, in yellow, whatever the logging level.
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "Torvane/Backend/Queries/Variable.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Resource.hpp"
#include "Torvane/Verify/Core.hpp"
#include "Torvane/Verify/QueryFormat/Core.hpp"

namespace Torvane::Compile::Warning {

// Resources of one kind that were provided but are not used by the
// specification (raised only when there are some).
struct UnusedResource {
  Resource::ExternalResource kind;
  std::set<std::string> names;
};

// A property whose quantified variables had to be eliminated by
// Fourier-Motzkin elimination: the variables not directly related to a
// network's inputs or outputs.
struct ResortingtoFMElimination {
  std::string property;
  std::set<Backend::Queries::Variable::MixedVariable> variables;
};

// A property decided without calling the verifier.
struct TrivialProperty {
  Verify::Core::PropertyAddress address;
  bool value;
};

// A property whose queries contain strict inequalities that the format's
// verifier only supports as non-strict ones.
struct UnsoundStrictOrderConversion {
  std::string property;
  Verify::QueryFormat::Core::QueryFormatID format;
};

// `UnusedResource`, `ResortingtoFMElimination`, `TrivialProperty`,
// `UnsoundStrictOrderConversion`, in this order.
using CompileWarning =
    std::variant<UnusedResource, ResortingtoFMElimination, TrivialProperty, UnsoundStrictOrderConversion>;

// The text of a warning.
Torvane::Prelude::Doc prettyCompileWarning(const CompileWarning& warning);
// A list of warnings in the document library's list form.
Torvane::Prelude::Doc prettyCompileWarnings(const std::vector<CompileWarning>& warnings);

// Logs the warning's text as a warning record.
void logCompileWarning(Torvane::Prelude::Logger& logger, const CompileWarning& warning);

} // namespace Torvane::Compile::Warning
