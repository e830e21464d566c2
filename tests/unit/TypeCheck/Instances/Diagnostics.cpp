// The diagnostics instantiated for the checker's test builtins.
#include "../CheckTestBuiltin.hpp"
#include "Torvane/Compile/Error/Instantiate.tpp"

TORVANE_INSTANTIATE_LAYER(Diagnostics, CheckTest::TestBuiltin)
