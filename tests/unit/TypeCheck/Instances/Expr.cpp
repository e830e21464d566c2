// The expression core instantiated for the checker's test builtins.
#include "../CheckTestBuiltin.hpp"
#include "Torvane/Expr/Instantiate.tpp"

TORVANE_INSTANTIATE_LAYER(Expr, CheckTest::TestBuiltin)
