#pragma once
// The linearity type of every builtin of `LinearityBuiltin`: how the
// linearity of a builtin's result follows from the linearities of its
// arguments, stated through the relations the linearity solver decides.
// It is `typeBuiltin` of the set (BuiltinInterface<LinearityBuiltin>).
#include "Torvane/Backend/Queries/Error/Linearity/Core.hpp"

namespace Torvane::Backend::Queries::Error::Linearity::Type {

// A closed type, every node at p. `Optimise` has no linearity type: a
// developer error.
Syntax::Expr<Expr::DeBruijn::Ix, Core::LinearityBuiltin> typeLinearityBuiltin(const Syntax::Provenance& p,
                                                                               const Core::LinearityBuiltin& b);

} // namespace Torvane::Backend::Queries::Error::Linearity::Type
