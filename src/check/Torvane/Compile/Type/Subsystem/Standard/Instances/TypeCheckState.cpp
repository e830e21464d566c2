// The checker state instantiated for the standard typing system's builtins
// (part of the typecheck layer, see TypeCheck.cpp).
#include "Torvane/Compile/Type/Subsystem/Standard.hpp"
#include "Torvane/Compile/Type/Monad/Instantiate.tpp"

TORVANE_INSTANTIATE_TYPE_CHECKER_STATE(Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin)
