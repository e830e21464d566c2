// The resources layer instantiated for the loss builtins (one file per layer,
// so the layers build in parallel).
#include "Torvane/Backend/LossFunction/TypeSystem.hpp"
#include "Torvane/Compile/Resource/Instantiate.tpp"

TORVANE_INSTANTIATE_LAYER(Resources, Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
