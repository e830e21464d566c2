// The holder that raises the checker's typing failures as compile errors,
// instantiated for the polarity builtins (part of the typecheck layer, see
// TypeCheck.cpp).
#include "Torvane/Backend/Queries/Error/Polarity.hpp"
#include "Torvane/Compile/Type/TypingError.tpp"

template struct Torvane::Compile::Error::TypingErrorFamily<Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin>;
