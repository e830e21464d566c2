#pragma once
// Linearisation of query atoms: one side of a comparison (a normalised value
// over the standard builtins) becomes a sparse linear expression over the
// variables in scope.
//
// `compileLinearExpr` reads the coefficients and the constant off a side in
// one walk over its sums, differences, negations, products and quotients. A
// product is linear when one of its factors comes out constant, however it is
// written (`2 * (3 * x)`, `(x + 1) * 2`, `x * (1 / 2)`), a quotient when its
// divisor does; a product of two sides that both mention variables, or a
// quotient by such a side, raises the placeholder error
// `catchableUnsupportedNonLinearConstraint`, which the query compiler catches
// to diagnose the non-linearity. `compileTensorLinearExpr` accepts only tensor
// variables, constant tensor literals and the standard library's vector
// addition and subtraction; for anything else it answers nothing.
//
// Variables in scope are listed innermost first: level L is position
// (length − L − 1).
#include <cstdint>
#include <optional>
#include <vector>

#include "Torvane/Backend/Queries/LinearExpr.hpp"
#include "Torvane/Compile/Error.hpp"

namespace Torvane::Backend::Queries::UserVariableElimination::Linearise {

using LinearExpr::MixedExpr;
using Variable::Constant;
using Variable::MixedVariable;
using Variable::Value;

// The pass name of the developer errors: "linear satisfaction problem".
Torvane::Prelude::Doc linearPassName();

// A scalar side as a linear expression with empty dimensions and no zero
// coefficients. Raises `DevError` for unexpected forms, the non-linearity
// placeholder, and the `DivisionByZero` compile error for a division by a
// divisor that comes out as the constant zero (naming the divisor's
// position).
MixedExpr compileLinearExpr(const std::vector<MixedVariable>& vars, const Value& side);

// lhs − rhs rel 0 as `constructReducedAssertion` of the two compiled sides
// gives it, with the same errors. Sides built only from
// variables, rational literals, rational sums, differences and negations,
// and products of a literal and a variable are read off in one walk into
// one accumulator; any other side goes through `compileLinearExpr`.
LinearExpr::MixedAssertion compileLinearComparison(const std::vector<MixedVariable>& vars, const Value& lhs,
                                                   LinearExpr::Relation rel, const Value& rhs);

// A tensor side of the given dimensions, or nothing when it is not built from
// tensor variables, constant literals and vector addition and subtraction.
// The constant holds the literals' elements row by row (as many as the
// shortest part of the side has).
std::optional<MixedExpr> compileTensorLinearExpr(const std::vector<MixedVariable>& vars,
                                                 const std::vector<std::int64_t>& dims, const Value& side);
// lhs − rhs of two such sides, as `addExprs` of the two compiled sides gives
// it; nothing when either side is of another form.
std::optional<MixedExpr> compileTensorLinearDifference(const std::vector<MixedVariable>& vars,
                                                       const std::vector<std::int64_t>& dims, const Value& lhs,
                                                       const Value& rhs);

// `UnsupportedNonLinearConstraint` carrying no data: thrown to signal a
// non-linear product and caught by its constructor; never printed.
Compile::Error::CompileError catchableUnsupportedNonLinearConstraint();
bool isCatchableUnsupportedNonLinearConstraint(const Compile::Error::CompileError& e);

} // namespace Torvane::Backend::Queries::UserVariableElimination::Linearise
