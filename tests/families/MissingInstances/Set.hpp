#pragma once
// Two builtin sets for the build's instantiation check (read as text by
// ctest, never compiled): `Complete` joins its one layer with single family
// lines, `Set` lists two layers but only the Syntax one has its instances
// file (Instances/Syntax.cpp); the Expr one is missing.
#include "Torvane/Prelude/Families.hpp"

namespace Fixture {
struct Set {
  int tag;
};
struct Complete {
  int tag;
};
} // namespace Fixture

TORVANE_BUILTIN_SET(Fixture::Set, Syntax, Expr);
TORVANE_BUILTIN_SET(Fixture::Complete, Expr);
