#pragma once
// The resource layer's families for one builtin set, in one line of the
// set's instances file for this layer:
//
//   #include "Torvane/Compile/Resource/Instantiate.tpp"
//   TORVANE_INSTANTIATE_LAYER(Resources, MyBuiltin)
//
// (functionalisation of resources).
#include "Torvane/Compile/FunctionaliseResources.tpp"
#include "Torvane/Prelude/Families.hpp"

#define TORVANE_INSTANTIATE_LAYER_Resources(B)                                                                       \
  TORVANE_CHECK_SET_DECLARES_LAYER(Resources, B);                                                                    \
  template struct Torvane::Compile::FunctionaliseResources::FunctionaliseFamily<B>;
