// The holder that raises the checker's typing failures as compile errors,
// instantiated for the loss builtins (part of the typecheck layer, see
// TypeCheck.cpp).
#include "Torvane/Backend/LossFunction/TypeSystem.hpp"
#include "Torvane/Compile/Type/TypingError.tpp"

template struct Torvane::Compile::Error::TypingErrorFamily<Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin>;
