// The recheck layer instantiated for the linearity builtins (one file per
// layer, so the layers build in parallel).
#include "Torvane/Backend/Queries/Error/Linearity.hpp"
#include "Torvane/Compile/Type/Subsystem/Instantiate.tpp"

TORVANE_INSTANTIATE_LAYER(Recheck, Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin)
