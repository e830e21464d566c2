// The holder that raises the checker's typing failures as compile errors,
// instantiated for the standard typing system's builtins (part of the typecheck layer, see
// TypeCheck.cpp).
#include "Torvane/Compile/Type/Subsystem/Standard.hpp"
#include "Torvane/Compile/Type/TypingError.tpp"

template struct Torvane::Compile::Error::TypingErrorFamily<Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin>;
