#pragma once
// The linearity typing system's restrictions on the types of networks,
// datasets and parameters.
#include "Torvane/Backend/Queries/Error/Linearity/Core.hpp"
#include "Torvane/Compile/Type/Monad/Class.hpp"

namespace Torvane::Backend::Queries::Error::Linearity::AnnotationRestrictions {

using Core::LinearityBuiltin;
using Compile::Type::Monad::Class::DeclProvenance;
using Compile::Type::Monad::Class::TypeChecker;
using Expr::Normalised::GluedExpr;

// A network's declared type behind one more, leading, instance argument:
// `MaxLinearity (Linear <the network's output>) <input> <output>`, so every
// use of the network yields a linear output named after it, or worse when
// its input is worse. A type that is not a function type is a developer
// error (the standard typing system refuses such networks).
GluedExpr<LinearityBuiltin> checkNetworkType(TypeChecker<LinearityBuiltin>& tc, const DeclProvenance& decl,
                                             const GluedExpr<LinearityBuiltin>& type);

// The type unchanged, with the auxiliary constraint that it is `Constant`.
GluedExpr<LinearityBuiltin> assertConstantLinearity(TypeChecker<LinearityBuiltin>& tc, const DeclProvenance& decl,
                                                    const GluedExpr<LinearityBuiltin>& type);

} // namespace Torvane::Backend::Queries::Error::Linearity::AnnotationRestrictions
