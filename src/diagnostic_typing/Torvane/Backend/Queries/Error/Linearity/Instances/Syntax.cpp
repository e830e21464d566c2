// The syntax layer instantiated for the linearity builtins (one file per
// layer, so the layers build in parallel).
#include "Torvane/Backend/Queries/Error/Linearity.hpp"
#include "Torvane/Syntax/Instantiate.tpp"

TORVANE_INSTANTIATE_LAYER(Syntax, Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin)
