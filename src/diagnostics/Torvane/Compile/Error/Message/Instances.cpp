// The message printers instantiated for the standard builtins. (Each typing
// system's builtin set has its own instances file for this layer.)
#include "Torvane/Compile/Error/Instantiate.tpp"
#include "Torvane/Syntax/AST.tpp"

TORVANE_INSTANTIATE_LAYER(Diagnostics, Torvane::Syntax::Builtin)
