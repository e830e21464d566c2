// The diagnostics instantiated for the standard typing system's builtins.
#include "Torvane/Compile/Error/Instantiate.tpp"
#include "Torvane/Compile/Type/Subsystem/Standard/Core.hpp"

TORVANE_INSTANTIATE_LAYER(Diagnostics, Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin)
