// The expression core instantiated for the standard typing system's builtins.
#include "Torvane/Compile/Type/Subsystem/Standard/Core.hpp"
#include "Torvane/Expr/Instantiate.tpp"

TORVANE_INSTANTIATE_LAYER(Expr, Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin)
