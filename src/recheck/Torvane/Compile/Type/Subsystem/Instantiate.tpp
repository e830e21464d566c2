#pragma once
// The re-check layer's families for one builtin set, in one line of the
// set's instances file for this layer:
//
//   #include "Torvane/Compile/Type/Subsystem/Instantiate.tpp"
//   TORVANE_INSTANTIATE_LAYER(Recheck, MyBuiltin)
//
// (re-checking a program under the set's typing system and the auxiliary
// input/output constraints of its functions). The passes over a set's
// programs before the back ends are instantiated per family where a set
// needs them: TORVANE_INSTANTIATE_TYPE_SUBSYSTEM_RESOLVE,
// TORVANE_INSTANTIATE_MONOMORPHISATION, TORVANE_INSTANTIATE_BACKEND_TENSORS_CLEAN.
#include "Torvane/Compile/Type/Subsystem.tpp"
#include "Torvane/Compile/Type/Subsystem/InputOutputInsertion.tpp"
#include "Torvane/Prelude/Families.hpp"

#define TORVANE_INSTANTIATE_LAYER_Recheck(B)                                                                         \
  TORVANE_CHECK_SET_DECLARES_LAYER(Recheck, B);                                                                      \
  template struct Torvane::Compile::Type::Subsystem::RecheckFamily<B>;                                               \
  template struct Torvane::Compile::Type::Subsystem::InputOutputInsertion::InputOutputInsertionFamily<B>;
