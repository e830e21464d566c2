#pragma once
// The whole normaliser (builtin evaluation and evaluation) for one builtin
// set, in one line of the set's instances file for this layer:
//
//   #include "Torvane/Compile/Normalise/Instantiate.tpp"
//   TORVANE_INSTANTIATE_LAYER(Normalise, MyBuiltin)
//
// The set needs `PrintableBuiltin` and `HasStandardData`; the messages of
// evaluation print values with the expression core's printing, and quoting
// is the expression core's, so the set needs the expression layer as well.
#include "Torvane/Compile/Normalise/Builtin.tpp"
#include "Torvane/Compile/Normalise/NBE.tpp"
#include "Torvane/Prelude/Families.hpp"

#define TORVANE_INSTANTIATE_LAYER_Normalise(B)                                                                       \
  TORVANE_CHECK_SET_DECLARES_LAYER(Normalise, B);                                                                    \
  template struct Torvane::Compile::Normalise::Builtin::BuiltinEvalFamily<B>;                                        \
  template struct Torvane::Compile::Normalise::NBE::NbeFamily<B>;
