#pragma once
// The diagnosis of properties that query compilation found non-linear or
// with alternating quantifiers: the property and the declarations it
// reaches (never the rest of the program, so another property's fault
// cannot stand in for this one's cause) are re-checked under the linearity
// or polarity typing system, and the property's type there names the
// precise cause. The query compiler raises its error with what the
// diagnosis found (`UnsupportedNonLinearConstraint`,
// `UnsupportedAlternatingQuantifiers`, Backend/Queries/Errors.hpp).
//
// Both diagnoses leave the logger's call depth at 0 and answer:
//   - the located cause (Error/Errors.hpp) when the property's type, or
//     the element type of a property of type `Tensor A ds`, is `NonLinear`
//     (linearity) or `MixedSequential` (polarity);
//   - a failure of the re-check as the error that stopped the diagnosis;
//   - for any other linearity type, the developer error "Unexpected
//     linearity type for property 'p'" as that error; any other polarity
//     type raises the developer error "Unexpected polarity type for
//     property 'p'" on its own;
//   - a re-checked program without the property is a developer error naming
//     it (answered by the linearity diagnosis, raised by the polarity one).
#include <variant>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Backend::Queries::Error {

using Program = Syntax::Prog<Expr::DeBruijn::Ix, Syntax::Builtin>;

// `program` is the whole program as checked under the standard typing
// system (standard builtins, instance arguments in place), which the
// diagnosis prunes to the property's dependencies; `property` is the
// failing property's identifier and provenance.
// What a diagnosis found: the error that stopped it, or the located cause.
using Diagnosis = std::variant<Compile::Error::CompileErrorPtr, Compile::Error::ErrorCause>;

Diagnosis diagnoseNonLinearity(Torvane::Prelude::Logger& logger, const Program& program,
                               const Compile::Error::DeclProvenance& property);
Diagnosis diagnoseAlternatingQuantifiers(Torvane::Prelude::Logger& logger, const Program& program,
                                         const Compile::Error::DeclProvenance& property);

} // namespace Torvane::Backend::Queries::Error
