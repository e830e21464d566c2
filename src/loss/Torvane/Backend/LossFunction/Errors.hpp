#pragma once
// The errors of compiling properties to loss functions.
#include <cstdint>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Backend/Prelude.hpp"

namespace Torvane::Compile::Error {

using Backend::Prelude::DifferentiableLogicID;

// A negation that the logic cannot push inwards.
struct UnsupportedNegatedOperation {
  DifferentiableLogicID logic;
  Provenance provenance;
};
TORVANE_ERROR_PAYLOAD(UnsupportedNegatedOperation);
// A conditional in a declaration compiled to a loss function.
struct UnsupportedIfOperation {
  DeclProvenance decl;
  Provenance provenance;
};
TORVANE_ERROR_PAYLOAD(UnsupportedIfOperation);
// A place that needs the logic's truth value but whose truth a comparison
// of naturals, integers or indices decides alone: such a comparison is a
// standard boolean, and the logic grades only comparisons of rationals.
enum class UngradedPlace : std::uint8_t {
  Property,          // the property (or each element of a vector of them)
  ForallPredicate,   // the predicate of a `forall` over rationals or vectors
  ExistsPredicate,   // likewise of an `exists`
  IfBranch,          // a branch of an `if` whose other branch is graded
};
struct UngradedComparison {
  DeclProvenance decl;
  UngradedPlace place;
  Provenance comparison;
  Builtin op;  // the `Order` or `Equals` function, with its domain
};
TORVANE_ERROR_PAYLOAD(UngradedComparison);

} // namespace Torvane::Compile::Error
