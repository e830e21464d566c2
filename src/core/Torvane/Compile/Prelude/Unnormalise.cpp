// Quoting instantiated for the standard builtins.
#include "Torvane/Compile/Prelude/Unnormalise.hpp"

#include "Torvane/Compile/Prelude/Unnormalise.tpp"

TORVANE_INSTANTIATE_COMPILE_UNNORMALISE(Torvane::Syntax::Builtin)
