// The type checker's driver and solvers instantiated for the standard
// typing system's builtins. The typecheck layer is spread over four files
// (with TypeCheckState.cpp, TypeCheckElaborate.cpp and TypingError.cpp) so
// that none of them is slow to compile.
#include "Torvane/Compile/Type/Subsystem/Standard.hpp"
#include "Torvane/Compile/Type.tpp"
#include "Torvane/Compile/Type/Force.tpp"

template struct Torvane::Compile::Type::TypeCheckFamily<Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin>;
