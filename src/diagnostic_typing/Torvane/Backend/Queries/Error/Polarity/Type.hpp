#pragma once
// The polarity type of every builtin of `PolarityBuiltin`: how the polarity
// of a builtin's result follows from the polarities of its arguments,
// stated through the relations the polarity solver decides. It is
// `typeBuiltin` of the set (BuiltinInterface<PolarityBuiltin>).
#include "Torvane/Backend/Queries/Error/Polarity/Core.hpp"

namespace Torvane::Backend::Queries::Error::Polarity::Type {

// A closed type, every node at p. `Optimise` has no polarity type: a
// developer error.
Syntax::Expr<Expr::DeBruijn::Ix, Core::PolarityBuiltin> typePolarityBuiltin(const Syntax::Provenance& p,
                                                                            const Core::PolarityBuiltin& b);

} // namespace Torvane::Backend::Queries::Error::Polarity::Type
