// The syntax layer instantiated for the loss builtins (one file per layer,
// so the layers build in parallel).
#include "Torvane/Backend/LossFunction/TypeSystem.hpp"
#include "Torvane/Syntax/Instantiate.tpp"

TORVANE_INSTANTIATE_LAYER(Syntax, Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
