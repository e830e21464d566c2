// The expression core instantiated for the standard builtins: every generic
// walk over expressions and values of `Builtin` is compiled here, once.
#include "Torvane/Expr/BuiltinInterface.hpp"

#include "Torvane/Compile/Prelude/Traversals.tpp"
#include "Torvane/Expr/DeBruijn.tpp"
#include "Torvane/Expr/Hashing.tpp"
#include "Torvane/Expr/Normalised.tpp"
#include "Torvane/Syntax/AST.tpp"

TORVANE_INSTANTIATE_SYNTAX_AST(Torvane::Expr::DeBruijn::Ix, Torvane::Syntax::Builtin)
TORVANE_INSTANTIATE_EXPR_DEBRUIJN(Torvane::Syntax::Builtin)
TORVANE_INSTANTIATE_EXPR_NORMALISED(Torvane::Syntax::Builtin)
TORVANE_INSTANTIATE_EXPR_HASHING(Torvane::Syntax::Builtin)
TORVANE_INSTANTIATE_COMPILE_TRAVERSALS(Torvane::Syntax::Builtin)
