// Bidirectional checking and generalisation instantiated for the checker's
// test builtins (part of the typecheck layer, see TypeCheck.cpp).
#include "../CheckTestBuiltin.hpp"
#include "Torvane/Compile/Type/Bidirectional.tpp"
#include "Torvane/Compile/Type/Force.tpp"
#include "Torvane/Compile/Type/Generalise.tpp"

template struct Torvane::Compile::Type::Bidirectional::BidirectionalFamily<CheckTest::TestBuiltin>;
template struct Torvane::Compile::Type::Generalise::GeneraliseFamily<CheckTest::TestBuiltin>;
