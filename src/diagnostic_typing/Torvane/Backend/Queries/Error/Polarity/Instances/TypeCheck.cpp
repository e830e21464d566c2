// The type checker's driver and solvers instantiated for the polarity builtins. The
// typecheck layer is spread over three files (with TypeCheckState.cpp and
// TypeCheckElaborate.cpp) so that none of them is slow to compile.
#include "Torvane/Backend/Queries/Error/Polarity.hpp"
#include "Torvane/Compile/Type.tpp"
#include "Torvane/Compile/Type/Force.tpp"
#include "Torvane/Compile/Type/TypingError.tpp"

template struct Torvane::Compile::Type::TypeCheckFamily<Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin>;
template struct Torvane::Compile::Error::TypingErrorFamily<Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin>;
