#pragma once
// Where a property's truth can only be a standard boolean (module
// Torvane.Backend.LossFunction.ExactTruth).
//
// A comparison of `Nat`, `Int` or `Index` values is computed exactly, as a
// standard boolean; only comparisons of rationals become graded values of
// the logic. A standard boolean joins a graded one through `and`, `or`,
// `=>` or as the condition of an `if`, but a property, or the predicate of
// a quantifier over rationals or vectors, must itself be graded. When its
// truth is decided by such comparisons alone (`(2 : Int) > 1`,
// `labels ! 0 == k`, `forall x . n > 0`) the re-check under the loss typing
// system fails with an instance error about the declaration; the places
// found here let the pass report the comparison and its type instead.
#include <optional>
#include <vector>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Backend::LossFunction::ExactTruth {

using Expr::DeBruijn::Ix;

// One place that the loss typing system refuses, and the error that names
// the comparison deciding it. The check reports its failure at the
// property's declaration (`at`) or at a node inside the place (`within`:
// the property's body, the quantifier or the `if`).
struct ExactPlace {
  std::optional<Syntax::Provenance> at;
  Syntax::Provenance within;
  Torvane::Compile::Error::CompileError error;
};

// Every such place of the program (before its negations are pushed in:
// the comparisons are those the user wrote), properties
// in program order, then the quantifiers of each declaration.
std::vector<ExactPlace> exactPlaces(const Syntax::Prog<Ix, Syntax::Builtin>& prog);

// The error of the place a failure reported at p belongs to, if any: the
// declaration at p, else the innermost place around p.
std::optional<Torvane::Compile::Error::CompileError> errorAt(const std::vector<ExactPlace>& places,
                                                             const Syntax::Provenance& p);

} // namespace Torvane::Backend::LossFunction::ExactTruth
