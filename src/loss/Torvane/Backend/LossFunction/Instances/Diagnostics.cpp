// The diagnostics layer instantiated for the loss builtins (one file per layer,
// so the layers build in parallel).
#include "Torvane/Backend/LossFunction/TypeSystem.hpp"
#include "Torvane/Compile/Error/Instantiate.tpp"

TORVANE_INSTANTIATE_LAYER(Diagnostics, Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
