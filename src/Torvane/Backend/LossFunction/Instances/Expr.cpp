// The expr layer instantiated for the loss builtins (one file per layer,
// so the layers build in parallel).
#include "Torvane/Backend/LossFunction/TypeSystem.hpp"
#include "Torvane/Expr/Instantiate.tpp"

TORVANE_INSTANTIATE_LAYER(Expr, Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
