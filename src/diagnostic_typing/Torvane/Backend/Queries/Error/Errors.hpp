#pragma once
// What the diagnoses of non-linear and alternating-quantifier properties
// found, as the causes of the query compiler's errors
// (`UnsupportedNonLinearConstraint`, `UnsupportedAlternatingQuantifiers`,
// Backend/Queries/Errors.hpp), and the polarity checker's own error.
#include <string>

#include "Torvane/Backend/Queries/Error/Linearity/Core.hpp"
#include "Torvane/Backend/Queries/Error/Polarity/Core.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Type/Core.hpp"

namespace Torvane::Compile::Error {

// The cause of an alternation: the outer quantifier, its provenance and the
// polarity provenance of the inner quantifier that alternates with it.
struct AlternatingQuantifiersCause {
  Syntax::Quantifier outer;
  Provenance outerProvenance;
  Backend::Queries::Error::Polarity::Core::PolarityProvenance inner;
};
// Its explanation, step by step from the inner quantifier, and its debug text.
Doc explainErrorCause(const AlternatingQuantifiersCause& cause);
std::string showErrorCause(const AlternatingQuantifiersCause& cause, int prec);

// The polarity constraint that found a quantifier in the condition of
// an `if`; reported at its creation provenance.
struct QuantifiedIfCondition {
  Type::Core::ConstraintContext<Backend::Queries::Error::Polarity::Core::PolarityBuiltin> context;
};
TORVANE_ERROR_PAYLOAD(QuantifiedIfCondition);

} // namespace Torvane::Compile::Error

namespace Torvane::Backend::Queries::Error::Linearity::Core {

// The explanation of a non-linear product, quotient or power, step by step
// from the origins of its operands, and its debug text.
Torvane::Prelude::Doc explainErrorCause(const NonLinearitySource& cause);
std::string showErrorCause(const NonLinearitySource& cause, int prec);

} // namespace Torvane::Backend::Queries::Error::Linearity::Core
