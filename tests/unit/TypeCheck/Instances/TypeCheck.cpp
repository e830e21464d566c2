// The type checker's driver and solvers, and the holder that raises its
// typing failures as compile errors, instantiated for the checker's test
// builtins. The typecheck layer is spread over three files (with
// TypeCheckState.cpp and TypeCheckElaborate.cpp), and the other layers over
// files of their own, so that no unit of the test build is slow to compile.
#include "../CheckTestBuiltin.hpp"
#include "Torvane/Compile/Type.tpp"
#include "Torvane/Compile/Type/Force.tpp"
#include "Torvane/Compile/Type/TypingError.tpp"

template struct Torvane::Compile::Type::TypeCheckFamily<CheckTest::TestBuiltin>;
template struct Torvane::Compile::Error::TypingErrorFamily<CheckTest::TestBuiltin>;
