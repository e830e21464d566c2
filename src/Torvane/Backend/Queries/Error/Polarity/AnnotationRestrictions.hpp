#pragma once
// The polarity typing system's restrictions on the types of networks,
// datasets and parameters: none of them may contain a quantifier.
#include "Torvane/Backend/Queries/Error/Polarity/Core.hpp"
#include "Torvane/Compile/Type/Monad/Class.hpp"

namespace Torvane::Backend::Queries::Error::Polarity::AnnotationRestrictions {

using Core::PolarityBuiltin;
using Compile::Type::Monad::Class::DeclProvenance;
using Compile::Type::Monad::Class::TypeChecker;
using Expr::Normalised::GluedExpr;

// The type unchanged, with the auxiliary constraints that the network's
// input and output are `Unquantified` (input first). A type that is not a
// function type is a developer error (the standard typing system refuses
// such networks).
GluedExpr<PolarityBuiltin> checkNetworkType(TypeChecker<PolarityBuiltin>& tc, const DeclProvenance& decl,
                                            const GluedExpr<PolarityBuiltin>& type);

// The type unchanged, with the auxiliary constraint that it is
// `Unquantified`.
GluedExpr<PolarityBuiltin> assertUnquantifiedPolarity(TypeChecker<PolarityBuiltin>& tc, const DeclProvenance& decl,
                                                      const GluedExpr<PolarityBuiltin>& type);

} // namespace Torvane::Backend::Queries::Error::Polarity::AnnotationRestrictions
