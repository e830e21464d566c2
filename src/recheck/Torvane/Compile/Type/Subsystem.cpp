/*
 * Instantiates instance resolution and implicit-argument removal for the standard builtins.
 */
#include "Torvane/Compile/Type/Subsystem.tpp"

TORVANE_INSTANTIATE_TYPE_SUBSYSTEM_RESOLVE(Torvane::Syntax::Builtin)
