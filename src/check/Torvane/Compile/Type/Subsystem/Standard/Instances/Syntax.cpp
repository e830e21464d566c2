// The syntax layer instantiated for the standard typing system's builtins.
#include "Torvane/Compile/Type/Subsystem/Standard/Core.hpp"
#include "Torvane/Syntax/Instantiate.tpp"

TORVANE_INSTANTIATE_LAYER(Syntax, Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin)
