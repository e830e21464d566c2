#pragma once
// The front end's families for one builtin set, in one line of the set's
// instances file for this layer:
//
//   #include "Torvane/Compile/Scope/Instantiate.tpp"
//   TORVANE_INSTANTIATE_LAYER(FrontEnd, MyBuiltin)
//
// (scope checking and eta-expansion).
#include "Torvane/Compile/EtaConversion.tpp"
#include "Torvane/Compile/Scope.tpp"
#include "Torvane/Prelude/Families.hpp"

#define TORVANE_INSTANTIATE_LAYER_FrontEnd(B)                                                                        \
  TORVANE_CHECK_SET_DECLARES_LAYER(FrontEnd, B);                                                                     \
  template struct Torvane::Compile::Scope::ScopeFamily<B>;                                                           \
  template struct Torvane::Compile::EtaConversion::EtaConversionFamily<B>;
