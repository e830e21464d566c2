// The diagnostics instantiated for the standard typing system's builtins
// (compiled here, below the type checker, because compile errors carry and
// print terms over them).
#include "Torvane/Compile/Error/Instantiate.tpp"
#include "Torvane/Compile/Type/Subsystem/Standard/Core.hpp"

TORVANE_INSTANTIATE_LAYER(Diagnostics, Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin)
