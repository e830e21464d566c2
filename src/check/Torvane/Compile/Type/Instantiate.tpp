#pragma once
// The type checker's families for one builtin set, in one line of the set's
// instances file for this layer:
//
//   #include "Torvane/Compile/Type/Instantiate.tpp"
//   TORVANE_INSTANTIATE_LAYER(TypeCheck, MyBuiltin)
//
// (metas in syntax, meta substitution, the checker object and its state and
// constraint-store operations, irrelevance removal, bidirectional checking,
// generalisation, the checker itself with its solvers, and the holder that
// raises its typing failures as compile errors). The set needs
// `TypeSystem<B>` and the syntax, expression, diagnostics and normalisation
// layers as well.
//
// For a large typing system that one file is the slowest of the build; such
// a set spreads the layer over four instances files instead, each including
// only the definitions it compiles (a family whose .tpp a file does not
// include is only called from there, and links against the file that
// instantiates it):
//
//   // TypeCheckState.cpp
//   #include "Torvane/Compile/Type/Monad/Instantiate.tpp"
//   TORVANE_INSTANTIATE_TYPE_CHECKER_STATE(MyBuiltin)
//
//   // TypeCheckElaborate.cpp
//   #include "Torvane/Compile/Type/Bidirectional.tpp"
//   #include "Torvane/Compile/Type/Force.tpp"
//   #include "Torvane/Compile/Type/Generalise.tpp"
//   template struct Torvane::Compile::Type::Bidirectional::BidirectionalFamily<MyBuiltin>;
//   template struct Torvane::Compile::Type::Generalise::GeneraliseFamily<MyBuiltin>;
//
//   // TypeCheck.cpp
//   #include "Torvane/Compile/Type.tpp"
//   #include "Torvane/Compile/Type/Force.tpp"
//   template struct Torvane::Compile::Type::TypeCheckFamily<MyBuiltin>;
//
//   // TypingError.cpp
//   #include "Torvane/Compile/Type/TypingError.tpp"
//   template struct Torvane::Compile::Error::TypingErrorFamily<MyBuiltin>;
#include "Torvane/Compile/Type.tpp"
#include "Torvane/Compile/Type/Bidirectional.tpp"
#include "Torvane/Compile/Type/Force.tpp"
#include "Torvane/Compile/Type/Generalise.tpp"
#include "Torvane/Compile/Type/Monad/Instantiate.tpp"
#include "Torvane/Compile/Type/TypingError.tpp"
#include "Torvane/Prelude/Families.hpp"

#define TORVANE_INSTANTIATE_LAYER_TypeCheck(B)                                                                       \
  TORVANE_CHECK_SET_DECLARES_LAYER(TypeCheck, B);                                                                    \
  TORVANE_INSTANTIATE_TYPE_CHECKER_STATE(B)                                                                          \
  template struct Torvane::Compile::Type::Bidirectional::BidirectionalFamily<B>;                                     \
  template struct Torvane::Compile::Type::Generalise::GeneraliseFamily<B>;                                           \
  template struct Torvane::Compile::Type::TypeCheckFamily<B>;                                                       \
  template struct Torvane::Compile::Error::TypingErrorFamily<B>;
