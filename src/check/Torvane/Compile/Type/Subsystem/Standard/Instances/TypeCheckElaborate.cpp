// Bidirectional checking and generalisation instantiated for the standard
// typing system's builtins (part of the typecheck layer, see TypeCheck.cpp).
#include "Torvane/Compile/Type/Subsystem/Standard.hpp"
#include "Torvane/Compile/Type/Bidirectional.tpp"
#include "Torvane/Compile/Type/Force.tpp"
#include "Torvane/Compile/Type/Generalise.tpp"

template struct Torvane::Compile::Type::Bidirectional::BidirectionalFamily<Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin>;
template struct Torvane::Compile::Type::Generalise::GeneraliseFamily<Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin>;
