// Quoting, descoping and the conversion to printable syntax instantiated for
// the checker's test builtins (part of the expr layer, see Expr.cpp).
#include "../CheckTestBuiltin.hpp"
#include "Torvane/Compile/Descope.tpp"
#include "Torvane/Compile/Prelude/Unnormalise.tpp"
#include "Torvane/Compile/Print.tpp"

template struct Torvane::Compile::Prelude::Unnormalise::UnnormaliseFamily<CheckTest::TestBuiltin>;
template struct Torvane::Compile::Descope::DescopeFamily<CheckTest::TestBuiltin>;
template struct Torvane::Compile::Print::ConvertBuiltinsFamily<CheckTest::TestBuiltin>;
