// Bidirectional checking and generalisation instantiated for the polarity builtins
// (part of the typecheck layer, see TypeCheck.cpp).
#include "Torvane/Backend/Queries/Error/Polarity.hpp"
#include "Torvane/Compile/Type/Bidirectional.tpp"
#include "Torvane/Compile/Type/Force.tpp"
#include "Torvane/Compile/Type/Generalise.tpp"

template struct Torvane::Compile::Type::Bidirectional::BidirectionalFamily<Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin>;
template struct Torvane::Compile::Type::Generalise::GeneraliseFamily<Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin>;
