#pragma once
// Display simplifications: rewritings whose results are only printed, never
// compiled further.
//
//  - `uninsert` removes what the type checker inserted, so that a checked
//    term prints like its source: application arguments whose `Implicit` or
//    `Instance` visibility carries the inserted flag are dropped (with
//    everything inside them); a literal coercion (`isCoercion`) applied to
//    what remains becomes its last remaining argument (the literal); an
//    application left without arguments becomes its function; an
//    application whose simplified function is itself an application is
//    merged into one, carrying the outer provenance. Binders are always
//    kept, whatever their visibility; only their types are simplified.
//  - `shortenVec` abbreviates long vector literals: an application of the
//    `LVec` constructor to n >= 6 arguments (whatever their visibility)
//    becomes the application to its first argument, a placeholder and its
//    last argument. The placeholder is an explicit, relevant argument
//    holding the free variable of module `StdLib` named "<", n - 2 and
//    " more>", both carrying the builtin's provenance. Literals nested in
//    the kept arguments are shortened too.
//
// Both work on expressions over the standard builtins with any variable
// representation, and on their arguments, binders, declarations and
// programs (every field but the expressions is kept). Neither fails; both
// walk with explicit work stacks, so 100,000-deep terms are safe.
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Compile::Simplify {

using Syntax::Builtin;

template <class Var>
Syntax::Expr<Var, Builtin> uninsert(const Syntax::Expr<Var, Builtin>& e);
template <class Var>
Syntax::Arg<Var, Builtin> uninsert(const Syntax::Arg<Var, Builtin>& a);
template <class Var>
Syntax::Binder<Var, Builtin> uninsert(const Syntax::Binder<Var, Builtin>& b);
template <class Var>
Syntax::Decl<Var, Builtin> uninsert(const Syntax::Decl<Var, Builtin>& d);
template <class Var>
Syntax::Prog<Var, Builtin> uninsert(const Syntax::Prog<Var, Builtin>& p);

template <class Var>
Syntax::Expr<Var, Builtin> shortenVec(const Syntax::Expr<Var, Builtin>& e);
template <class Var>
Syntax::Arg<Var, Builtin> shortenVec(const Syntax::Arg<Var, Builtin>& a);
template <class Var>
Syntax::Binder<Var, Builtin> shortenVec(const Syntax::Binder<Var, Builtin>& b);
template <class Var>
Syntax::Decl<Var, Builtin> shortenVec(const Syntax::Decl<Var, Builtin>& d);
template <class Var>
Syntax::Prog<Var, Builtin> shortenVec(const Syntax::Prog<Var, Builtin>& p);

// The number of arguments from which a vector literal is shortened.
inline constexpr std::size_t shortenVecThreshold = 6;

} // namespace Torvane::Compile::Simplify
