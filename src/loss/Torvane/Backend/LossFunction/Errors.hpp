#pragma once
// The errors of compiling properties to loss functions.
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

} // namespace Torvane::Compile::Error
