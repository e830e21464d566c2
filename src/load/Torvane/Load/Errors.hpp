#pragma once
// The errors of loading a specification that the parser and the checker do
// not raise themselves.
#include "Torvane/Compile/Error.hpp"

namespace Torvane::Compile::Error {

// An expression, written at `provenance`, nested more deeply than the
// checker can walk (`Syntax::maxExpressionDepth` levels).
struct ExpressionNestedTooDeeply {
  Provenance provenance;
};
TORVANE_ERROR_PAYLOAD(ExpressionNestedTooDeeply);

} // namespace Torvane::Compile::Error
