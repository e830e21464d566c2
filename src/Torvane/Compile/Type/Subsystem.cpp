/*
 * Explicitly instantiates resolution for the syntax builtins and rechecking for the standard
 * typing builtins.
 */
#include "Torvane/Compile/Type/Subsystem.tpp"

#include "Torvane/Compile/Type/Subsystem/Standard.hpp"

TORVANE_INSTANTIATE_TYPE_SUBSYSTEM_RESOLVE(Torvane::Syntax::Builtin)
TORVANE_INSTANTIATE_TYPE_SUBSYSTEM_RECHECK(Torvane::Compile::Type::Subsystem::Standard::StandardTypingBuiltin)
