// The holder that raises the checker's typing failures as compile errors,
// instantiated for the syntax library's standard builtins (the checker state
// beside it is in Monad/Class.cpp).
#include "Torvane/Compile/Type/TypingError.tpp"

template struct Torvane::Compile::Error::TypingErrorFamily<Torvane::Syntax::Builtin>;
