// The generic checker and its solvers instantiated for the standard typing
// system's builtins.
#include "Torvane/Compile/Type/Instantiate.tpp"
#include "Torvane/Compile/Type/Subsystem/Standard.hpp"

TORVANE_INSTANTIATE_LAYER(TypeCheck, Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin)
