#pragma once
// The shapes the standard typing system accepts for the types of networks,
// datasets, parameters and properties.
//
// Each restriction looks only at the normal form of the declaration's
// checked type: it accepts (the network, dataset and parameter restrictions
// give the type back unchanged) or raises the compile error of the first
// mismatch it finds. Nothing is logged, no constraint is added and the
// checker state is untouched; an unsolved meta where a shape is expected
// is a mismatch like any other. The walks over nested containers are loops,
// so deeply nested types cost no stack.
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard/Core.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Type::Subsystem::Standard::AnnotationRestrictions {

using Core::StandardTypingBuiltin;
using Error::DeclProvenance;
using Expr::Normalised::GluedExpr;

// A function of one explicit argument from a tensor (or nested vectors) of
// `Rat` to a tensor (or nested vectors) of `Rat`.
GluedExpr<StandardTypingBuiltin> restrictStandardNetworkType(const DeclProvenance& decl,
                                                             const GluedExpr<StandardTypingBuiltin>& type);
// A `List`, `Vector` or `Tensor`, possibly nested, of `Nat`, `Int`,
// `Index` n, `Rat` or `Bool`.
GluedExpr<StandardTypingBuiltin> restrictStandardDatasetType(const DeclProvenance& decl,
                                                             const GluedExpr<StandardTypingBuiltin>& type);
// An ordinary parameter: `Index` n, `Nat`, `Int`, `Rat` or `Bool`; an
// inferable one: `Nat` only.
GluedExpr<StandardTypingBuiltin> restrictStandardParameterType(Syntax::ParameterSort sort, const DeclProvenance& decl,
                                                               const GluedExpr<StandardTypingBuiltin>& type);
// `Bool`, or vectors (possibly nested) of `Bool`.
void restrictStandardPropertyType(const DeclProvenance& decl, const GluedExpr<StandardTypingBuiltin>& type);

} // namespace Torvane::Compile::Type::Subsystem::Standard::AnnotationRestrictions
