// The normaliser instantiated for the standard typing system's builtins.
#include "Torvane/Compile/Normalise/Instantiate.tpp"
#include "Torvane/Compile/Type/Subsystem/Standard.hpp"

TORVANE_INSTANTIATE_LAYER(Normalise, Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin)
