#pragma once
// The VNN-LIB query format (an SMT-LIB 2 subset): one declaration per
// network variable ("X_0", ..., "Y_0", ...) and one assertion per linear
// constraint. Strict inequalities keep their own symbols.
#include <string>
#include <vector>

#include "Torvane/Backend/Queries/LinearExpr.hpp"
#include "Torvane/Prelude/Logging/Class.hpp"
#include "Torvane/Verify/QueryFormat/Core.hpp"
#include "Torvane/Verify/QueryFormat/Shared.hpp"

namespace Torvane::Verify::QueryFormat::VNNLib {

// Comment token ";", no version, a blank line after the header.
const Core::QueryFormat& vnnlibQueryFormat();

// The declarations, one line feed, then the assertions; no line end after
// the last line. Never touches the strict-order flag.
std::string compileVNNLibQuery(Torvane::Prelude::Logger& logger, const Backend::Queries::LinearExpr::CLSTProblem& problem);
// The texts of the queries of one partition, as `compileVNNLibQuery` of each.
std::vector<Core::QueryText> compileVNNLibQueries(Torvane::Prelude::Logger& logger,
                                                  const Backend::Queries::LinearExpr::SharedCLSTProblems& problems);

// "(declare-fun X_0 () Real)".
std::string compileVariable(const std::string& name);
// "(assert (<= (+ (+ 0.0 X_0) (* 2.5 X_1)) -0.5))".
std::string compileAssertion(const Backend::Queries::LinearExpr::NetworkVariableNames& names,
                             const Backend::Queries::LinearExpr::Assertion<Backend::Queries::Variable::NetworkVariable>& a);
// The same line appended to `out`.
void appendAssertion(std::string& out, const Backend::Queries::LinearExpr::NetworkVariableNames& names,
                     const Backend::Queries::LinearExpr::Assertion<Backend::Queries::Variable::NetworkVariable>& a);
// The sum so far extended by one term: (+ P name), (- P name), (+ P (* c
// name)) or (- P (* |c| name)). The empty sum is written "0.0", so that a
// sum is always a complete term.
std::string compileVar(const std::string& sum, const std::pair<mpq_class, std::string>& term);
// "=", "<=", "<", ">=", ">".
std::string compileRel(Backend::Queries::LinearExpr::SparseRelation relation);

} // namespace Torvane::Verify::QueryFormat::VNNLib
