#pragma once
// The diagnostics' families for one builtin set, in one line of the set's
// instances file for this layer:
//
//   #include "Torvane/Compile/Error/Instantiate.tpp"
//   TORVANE_INSTANTIATE_LAYER(Diagnostics, MyBuiltin)
//
// (the message printers, so the messages can print the set's terms). The
// set needs the expression layer too.
#include "Torvane/Compile/Error/Message/Print.tpp"
#include "Torvane/Prelude/Families.hpp"

#define TORVANE_INSTANTIATE_LAYER_Diagnostics(B)                                                                     \
  TORVANE_CHECK_SET_DECLARES_LAYER(Diagnostics, B);                                                                  \
  template struct Torvane::Compile::Error::Message::detail::MessagePrintFamily<B>;
