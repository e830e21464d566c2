// Bidirectional checking and generalisation instantiated for the linearity builtins
// (part of the typecheck layer, see TypeCheck.cpp).
#include "Torvane/Backend/Queries/Error/Linearity.hpp"
#include "Torvane/Compile/Type/Bidirectional.tpp"
#include "Torvane/Compile/Type/Force.tpp"
#include "Torvane/Compile/Type/Generalise.tpp"

template struct Torvane::Compile::Type::Bidirectional::BidirectionalFamily<Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin>;
template struct Torvane::Compile::Type::Generalise::GeneraliseFamily<Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin>;
