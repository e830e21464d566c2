// The type checker's driver and solvers instantiated for the loss builtins. The
// typecheck layer is spread over four files (with TypeCheckState.cpp,
// TypeCheckElaborate.cpp and TypingError.cpp) so that none of them is slow to
// compile.
#include "Torvane/Backend/LossFunction/TypeSystem.hpp"
#include "Torvane/Compile/Type.tpp"
#include "Torvane/Compile/Type/Force.tpp"

template struct Torvane::Compile::Type::TypeCheckFamily<Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin>;
