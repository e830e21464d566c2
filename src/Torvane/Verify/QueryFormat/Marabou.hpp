#pragma once
// The Marabou query format: one property line per linear constraint over the
// network inputs "x0", "x1", ... and outputs "y0", "y1", ...; strict
// inequalities are written non-strict, since Marabou has no strict ones.
#include <string>
#include <vector>

#include "Torvane/Backend/Queries/LinearExpr.hpp"
#include "Torvane/Prelude/Logging/Class.hpp"
#include "Torvane/Verify/QueryFormat/Core.hpp"
#include "Torvane/Verify/QueryFormat/Shared.hpp"

namespace Torvane::Verify::QueryFormat::Marabou {

// Comment token "//", no version, no blank line after the header.
const Core::QueryFormat& marabouQueryFormat();

// The query's lines joined by line feeds (none after the last; the empty
// text for no assertions). Sets strictOrderFlag when a strict inequality is
// written as a non-strict one.
std::string compileMarabouQuery(Torvane::Prelude::Logger& logger, bool& strictOrderFlag,
                                const Backend::Queries::LinearExpr::CLSTProblem& problem);
// The texts of the queries of one partition, as `compileMarabouQuery` of
// each.
std::vector<std::string> compileMarabouQueries(Torvane::Prelude::Logger& logger, bool& strictOrderFlag,
                                               const Backend::Queries::LinearExpr::SharedCLSTProblems& problems);

} // namespace Torvane::Verify::QueryFormat::Marabou
