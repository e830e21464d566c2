#pragma once
// Agda types are capitalised by convention: a predicate declaration (a
// function declaration whose type is a function type ending in `Bool`)
// gets a capital first letter, and so does every later reference to it.
// Bound variables, binder names, abstract declarations and references to
// another module's declaration of the same name keep their names. The pass
// does not check that a capitalised name is still unique (a program with a
// predicate `p` and a declaration `P` ends up with two `P`s): `Agda/Names`
// refuses such a program afterwards.
#include <set>

#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Backend::Agda::CapitaliseTypeNames {

using Expr::DeBruijn::Ix;
using Syntax::Builtin;

// Whether the type is a chain of any number of function types ending in
// the builtin type `Bool`.
bool returnsBool(const Syntax::Expr<Ix, Builtin>& type);

Syntax::Prog<Ix, Builtin> capitaliseTypeNames(const Syntax::Prog<Ix, Builtin>& prog);

} // namespace Torvane::Backend::Agda::CapitaliseTypeNames
