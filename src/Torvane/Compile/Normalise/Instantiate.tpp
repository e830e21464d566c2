#pragma once
// Instantiates the whole normaliser (builtin evaluation and evaluation) for
// one builtin set. A builtin set's own .cpp includes this file and writes
//
//   TORVANE_INSTANTIATE_NORMALISE(MyBuiltin)
//
// The set needs `PrintableBuiltin` and `HasStandardData`; the messages of
// evaluation print values with the expression core's printing, which must be
// instantiated for the set as well (TORVANE_INSTANTIATE_COMPILE_PRINT), and
// quoting is the expression core's (TORVANE_INSTANTIATE_COMPILE_UNNORMALISE).
#include "Torvane/Compile/Normalise/Builtin.tpp"
#include "Torvane/Compile/Normalise/NBE.tpp"

#define TORVANE_INSTANTIATE_NORMALISE(BUILTIN)                                                                       \
  TORVANE_INSTANTIATE_NORMALISE_BUILTIN(BUILTIN)                                                                     \
  TORVANE_INSTANTIATE_NORMALISE_NBE(BUILTIN)
