#pragma once
// The verifier-query target: every property of a checked specification
// becomes satisfiability queries, a verification plan per single property,
// and, last, the specification cache index of the output folder.
//
// Order of effects (`compileToQueries`):
//  1. the output folder is created (with its parents); what an earlier
//     compilation left in it is removed, its cache index first;
//  2. the resources are expanded (networks, datasets, parameters);
//  3. the declarations are walked in order; a property is compiled with
//     exactly the declarations before it in context, and its plan and query
//     files are written at once (without a folder the queries are printed);
//  4. no property at all is `NoPropertiesFound`;
//  5. with a folder, the cache index is written. A failure before this
//     point leaves no index, so no index ever claims a half-built folder.
//
// One property: normalised, split into its single properties if it is a
// tensor of properties; each single property's outer `not`/`and`/`or`/`if`
// is walked and every leaf becomes a query set, a universally quantified
// leaf negated first (a satisfying assignment is then a counter-example).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "Torvane/Compile/ExpandResources.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Resource.hpp"
#include "Torvane/Verify/QueryFormat/Core.hpp"
#include "Torvane/Verify/Specification/Plan.hpp"

namespace Torvane::Backend::Queries {

using Torvane::Verify::QueryFormat::Core::QueryFormatID;
using CheckedProg = Torvane::Compile::ExpandResources::CheckedProg;

// The program must hold the standard library's declarations first. Raises
// `CompileErrorException`; file failures end the run with their messages.
void compileToQueries(Torvane::Prelude::Logger& logger, QueryFormatID format, const CheckedProg& program,
                      const Torvane::Resource::Resources& resources, const std::optional<std::string>& outputFolder);

// What a query set's query carries until it is written: its metadata and
// its text in the target format (runs of the pool its partition's queries
// share).
struct QueryPayload {
  // Mutable so that writing the plan can move it out of a finished
  // property (the plan traversal sees its queries as constants).
  mutable Torvane::Verify::Specification::Plan::QueryMetaData metaData;
  Torvane::Verify::QueryFormat::Core::QueryText text;
};

// The number the next query of the single property receives, and whether
// the format had to weaken a strict inequality.
struct PropertyCounters {
  std::int64_t nextQuery = 1;
  bool strictOrder = false;

  std::int64_t takeQueryNumber() { return nextQuery++; }
};

// Standard output form of one query without a folder: two empty lines,
// "(<address>, <n>)", a line break, the text and a line break.
std::string queryStdoutText(const Torvane::Verify::Core::PropertyAddress& address, std::int64_t number,
                            const std::string& text);

} // namespace Torvane::Backend::Queries
