#pragma once
// The Marabou query format: one property line per linear constraint over the
// network inputs "x0", "x1", ... and outputs "y0", "y1", ...; strict
// inequalities are written non-strict, since Marabou has no strict ones.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Torvane/Backend/Queries/LinearExpr.hpp"
#include "Torvane/Prelude/Logging/Class.hpp"
#include "Torvane/Verify/QueryFormat/Core.hpp"
#include "Torvane/Verify/QueryFormat/Shared.hpp"

namespace Torvane::Verify::QueryFormat::Marabou {

// The comment line written before a line that states a strict inequality
// as a non-strict one; it goes on with the strict form of the line
// ("// strict: y0 > 0.5", then "y0 >= 0.5").
inline constexpr std::string_view strictLineMarker = "// strict: ";

// Comment token "//", no version, no blank line after the header.
const Core::QueryFormat& marabouQueryFormat();

// The query's lines joined by line feeds (none after the last; the empty
// text for no assertions). Sets strictOrderFlag when a strict inequality is
// written as a non-strict one, and puts the strict-line marker before it.
std::string compileMarabouQuery(Torvane::Prelude::Logger& logger, bool& strictOrderFlag,
                                const Backend::Queries::LinearExpr::CLSTProblem& problem);
// The texts of the queries of one partition, as `compileMarabouQuery` of
// each.
std::vector<Core::QueryText> compileMarabouQueries(Torvane::Prelude::Logger& logger, bool& strictOrderFlag,
                                                   const Backend::Queries::LinearExpr::SharedCLSTProblems& problems);

// ---- Reading a query file back ---------------------------------------------

enum class QueryRelation : std::uint8_t { Equal, AtMost, AtLeast };

// A term "2.5x1": the coefficient, and input (x) or output (y) element.
struct QueryTerm {
  mpq_class coefficient;
  bool output = false;
  std::size_t index = 0;
};

// One assertion line: the sum of the terms in the relation to the constant.
// `strict` when the marker stood before it: `AtMost` then means "<" and
// `AtLeast` ">".
struct QueryLine {
  std::vector<QueryTerm> terms;
  QueryRelation relation = QueryRelation::Equal;
  mpq_class constant;
  bool strict = false;
  std::size_t lineNumber = 0; // 1-based, in the file
  std::string text;           // the line as written
};

// Reads the text of a query file in the layout the writer gives (after any
// header): comment lines ("//") are skipped, except that a strict-line
// marker makes the next assertion strict; blank lines are skipped. Raises a
// RunFailure naming the line for anything else.
std::vector<QueryLine> readMarabouQuery(std::string_view text);

} // namespace Torvane::Verify::QueryFormat::Marabou
