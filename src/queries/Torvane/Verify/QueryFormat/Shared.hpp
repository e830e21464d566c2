#pragma once
// The queries of one meta-network partition, written together. They come
// from one disjunctive normal form and share most of their assertions
// (every conjunct outside the disjunction that splits them), so each
// assertion is held once and written once. A format record's
// `compileSharedQueries` writes them.
#include <cstddef>
#include <functional>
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

// The writers' common part. One line per assertion, appended to a text by
// `line` (which sets the flag when it weakens a strict inequality), each
// distinct assertion written once: every query's text is `preamble`, then
// its lines joined by line feeds. `queries` null: one query of all
// assertions in order.
using AssertionLine = std::function<void(std::string& out, const NetworkAssertion&, bool& strictOrderFlag)>;
std::vector<std::string> writeQueryLines(const std::vector<NetworkAssertion>& assertions,
                                         const std::vector<std::vector<std::size_t>>* queries, const std::string& preamble,
                                         const AssertionLine& line, bool& strictOrderFlag);

} // namespace Torvane::Verify::QueryFormat::Shared
