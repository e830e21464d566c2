#pragma once
// The expression core's families for one builtin set, in one line of the
// set's instances file for this layer:
//
//   #include "Torvane/Expr/Instantiate.tpp"
//   TORVANE_INSTANTIATE_LAYER(Expr, MyBuiltin)
//
// Comparison over de Bruijn indices, substitution, normalised values and
// their text forms, hashing, the free-variable and builtin traversals (within
// the set, and from and to the standard builtins), quoting, descoping and
// the conversion to printable syntax. The set needs the syntax layer as well.
#include "Torvane/Compile/Descope.tpp"
#include "Torvane/Compile/Prelude/Traversals.tpp"
#include "Torvane/Compile/Prelude/Unnormalise.tpp"
#include "Torvane/Compile/Print.tpp"
#include "Torvane/Expr/DeBruijn.tpp"
#include "Torvane/Expr/Hashing.tpp"
#include "Torvane/Expr/Normalised.tpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Syntax/AST.tpp"

#define TORVANE_INSTANTIATE_LAYER_Expr(B)                                                                            \
  TORVANE_CHECK_SET_DECLARES_LAYER(Expr, B);                                                                         \
  template struct Torvane::Syntax::ExprComparisonFamily<Torvane::Expr::DeBruijn::Ix, B>;                             \
  template struct Torvane::Expr::DeBruijn::SubstFamily<B>;                                                           \
  template struct Torvane::Expr::Normalised::NormalisedFamily<B>;                                                    \
  template struct Torvane::Expr::Hashing::HashingFamily<B>;                                                          \
  template struct Torvane::Compile::Prelude::TraversalsFamily<Torvane::Expr::DeBruijn::Ix, B>;                       \
  template struct Torvane::Compile::Prelude::TraversalsFamily<Torvane::Syntax::Name, B>;                             \
  template struct Torvane::Compile::Prelude::BuiltinConversionFamily<Torvane::Expr::DeBruijn::Ix, B, B>;             \
  template struct Torvane::Compile::Prelude::BuiltinConversionFamily<Torvane::Syntax::Name, B, B>;                   \
  template struct Torvane::Compile::Prelude::BuiltinConversionFamily<Torvane::Expr::DeBruijn::Ix,                    \
                                                                     Torvane::Syntax::Builtin, B>;                   \
  template struct Torvane::Compile::Prelude::BuiltinConversionFamily<Torvane::Expr::DeBruijn::Ix, B,                 \
                                                                     Torvane::Syntax::Builtin>;                      \
  template struct Torvane::Compile::Prelude::Unnormalise::UnnormaliseFamily<B>;                                      \
  template struct Torvane::Compile::Descope::DescopeFamily<B>;                                                       \
  template struct Torvane::Compile::Print::ConvertBuiltinsFamily<B>;
