// Eta-expansion instantiated for the standard builtins.
#include "Torvane/Compile/EtaConversion.tpp"

#include "Torvane/Syntax/Builtin.hpp"

TORVANE_INSTANTIATE_COMPILE_ETA_CONVERSION(Torvane::Syntax::Builtin)
