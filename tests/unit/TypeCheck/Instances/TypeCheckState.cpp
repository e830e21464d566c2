// The checker state instantiated for the checker's test builtins (part of
// the typecheck layer, see TypeCheck.cpp).
#include "../CheckTestBuiltin.hpp"
#include "Torvane/Compile/Type/Monad/Instantiate.tpp"

TORVANE_INSTANTIATE_TYPE_CHECKER_STATE(CheckTest::TestBuiltin)
