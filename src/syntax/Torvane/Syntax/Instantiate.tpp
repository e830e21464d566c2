#pragma once
// The syntax layer's families for one builtin set, in one line of the set's
// instances file for this layer:
//
//   #include "Torvane/Syntax/Instantiate.tpp"
//   TORVANE_INSTANTIATE_LAYER(Syntax, MyBuiltin)
//
// (expression comparison over names; the expression core's line adds it
// over de Bruijn indices). Binary encoding and the debug text form are
// instantiated per family where a set needs them
// (TORVANE_INSTANTIATE_SYNTAX_BINARY, TORVANE_INSTANTIATE_SYNTAX_SHOW).
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Syntax/AST.tpp"

#define TORVANE_INSTANTIATE_LAYER_Syntax(B)                                                                          \
  TORVANE_CHECK_SET_DECLARES_LAYER(Syntax, B);                                                                       \
  template struct Torvane::Syntax::ExprComparisonFamily<Torvane::Syntax::Name, B>;
