// Scope checking instantiated for the standard builtins.
#include "Torvane/Compile/Scope.tpp"

#include "Torvane/Syntax/Builtin.hpp"

TORVANE_INSTANTIATE_COMPILE_SCOPE(Torvane::Syntax::Builtin)
