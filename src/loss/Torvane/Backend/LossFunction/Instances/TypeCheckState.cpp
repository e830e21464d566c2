// The checker state instantiated for the loss builtins (part of the typecheck
// layer, see TypeCheck.cpp).
#include "Torvane/Backend/LossFunction/TypeSystem.hpp"
#include "Torvane/Compile/Type/Monad/Instantiate.tpp"

TORVANE_INSTANTIATE_TYPE_CHECKER_STATE(Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
