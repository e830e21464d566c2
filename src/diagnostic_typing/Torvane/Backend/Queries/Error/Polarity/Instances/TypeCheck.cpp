// The type checker's driver and solvers instantiated for the polarity builtins. The
// typecheck layer is spread over four files (with TypeCheckState.cpp,
// TypeCheckElaborate.cpp and TypingError.cpp) so that none of them is slow to
// compile.
#include "Torvane/Backend/Queries/Error/Polarity.hpp"
#include "Torvane/Compile/Type.tpp"
#include "Torvane/Compile/Type/Force.tpp"

template struct Torvane::Compile::Type::TypeCheckFamily<Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin>;
