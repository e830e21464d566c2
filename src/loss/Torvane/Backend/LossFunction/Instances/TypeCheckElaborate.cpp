// Bidirectional checking and generalisation instantiated for the loss builtins
// (part of the typecheck layer, see TypeCheck.cpp).
#include "Torvane/Backend/LossFunction/TypeSystem.hpp"
#include "Torvane/Compile/Type/Bidirectional.tpp"
#include "Torvane/Compile/Type/Force.tpp"
#include "Torvane/Compile/Type/Generalise.tpp"

template struct Torvane::Compile::Type::Bidirectional::BidirectionalFamily<Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin>;
template struct Torvane::Compile::Type::Generalise::GeneraliseFamily<Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin>;
