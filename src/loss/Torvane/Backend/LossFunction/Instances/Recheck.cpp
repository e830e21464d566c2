// The recheck layer instantiated for the loss builtins (one file per layer,
// so the layers build in parallel).
#include "Torvane/Backend/LossFunction/TypeSystem.hpp"
#include "Torvane/Compile/Type/Subsystem/Instantiate.tpp"

TORVANE_INSTANTIATE_LAYER(Recheck, Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
