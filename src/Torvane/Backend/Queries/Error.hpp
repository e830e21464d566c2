#pragma once
// The diagnosis of properties that query compilation found non-linear or
// with alternating quantifiers: the property and the declarations it
// reaches (never the rest of the program, so another property's fault
// cannot stand in for this one's cause) are re-checked under the linearity
// or polarity typing system, and the property's type there names the
// precise cause, which the raised error carries.
//
// Both diagnoses leave the logger's call depth at 0 and end by raising on
// every path:
//   - a failure of the re-check is carried inside the error as its cause;
//   - the property's type is expected to be `NonLinear` (linearity) or
//     `MixedSequential` (polarity); any other linearity type becomes the
//     cause "Unexpected linearity type for property 'p'", any other
//     polarity type the developer error "Unexpected polarity type for
//     property 'p'" raised on its own;
//   - a re-checked program without the property is a developer error naming
//     it (inside the non-linearity error for the linearity diagnosis).
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Backend::Queries::Error {

using Program = Syntax::Prog<Expr::DeBruijn::Ix, Syntax::Builtin>;

// `program` is the whole program as checked under the standard typing
// system (standard builtins, instance arguments in place), which the
// diagnosis prunes to the property's dependencies; `property` is the
// failing property's identifier and provenance.
[[noreturn]] void diagnoseNonLinearity(Torvane::Prelude::Logger& logger, Compile::Error::QueryFormatID format,
                                       const Program& program, const Compile::Error::DeclProvenance& property);
[[noreturn]] void diagnoseAlternatingQuantifiers(Torvane::Prelude::Logger& logger, Compile::Error::QueryFormatID format,
                                                 const Program& program, const Compile::Error::DeclProvenance& property);

} // namespace Torvane::Backend::Queries::Error
