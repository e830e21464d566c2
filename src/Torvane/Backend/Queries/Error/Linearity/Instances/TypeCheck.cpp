// The typecheck layer instantiated for the linearity builtins (one file per
// layer, so the layers build in parallel).
#include "Torvane/Backend/Queries/Error/Linearity.hpp"
#include "Torvane/Compile/Type/Instantiate.tpp"

TORVANE_INSTANTIATE_LAYER(TypeCheck, Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin)
