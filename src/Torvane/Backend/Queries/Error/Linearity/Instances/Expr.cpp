// The expr layer instantiated for the linearity builtins (one file per
// layer, so the layers build in parallel).
#include "Torvane/Backend/Queries/Error/Linearity.hpp"
#include "Torvane/Expr/Instantiate.tpp"

TORVANE_INSTANTIATE_LAYER(Expr, Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin)
