// The normalise layer instantiated for the loss builtins (one file per layer,
// so the layers build in parallel).
#include "Torvane/Backend/LossFunction/TypeSystem.hpp"
#include "Torvane/Compile/Normalise/Instantiate.tpp"

TORVANE_INSTANTIATE_LAYER(Normalise, Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
