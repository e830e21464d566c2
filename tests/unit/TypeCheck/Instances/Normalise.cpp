// The normaliser instantiated for the checker's test builtins.
#include "../CheckTestBuiltin.hpp"
#include "Torvane/Compile/Normalise/Instantiate.tpp"

TORVANE_INSTANTIATE_LAYER(Normalise, CheckTest::TestBuiltin)
