// The syntax layer instantiated for the checker's test builtins.
#include "../CheckTestBuiltin.hpp"
#include "Torvane/Syntax/Instantiate.tpp"

TORVANE_INSTANTIATE_LAYER(Syntax, CheckTest::TestBuiltin)
