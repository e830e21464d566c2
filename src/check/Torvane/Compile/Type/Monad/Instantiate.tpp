#pragma once
// Everything of the checker state that is generic over the builtin set,
// for one .cpp per builtin set:
//
//   #include "Torvane/Compile/Type/Monad/Instantiate.tpp"
//   TORVANE_INSTANTIATE_TYPE_CHECKER_STATE(MyBuiltin)
//
// (metas in syntax, meta substitution, the checker object, the state and
// constraint-store operations, irrelevance removal). It is part of the
// type-check layer (Type/Instantiate.tpp), and written on its own where a
// set spreads that layer over several files. The set also needs the
// normaliser and the printing steps instantiated (NBE.tpp, Builtin.tpp,
// Print.tpp).
#include "Torvane/Compile/Type/Irrelevance.tpp"
#include "Torvane/Compile/Type/Meta/Substitution.tpp"
#include "Torvane/Compile/Type/Meta/Variable.tpp"
#include "Torvane/Compile/Type/Monad/Class.tpp"

#define TORVANE_INSTANTIATE_TYPE_CHECKER_STATE(B)                                            \
  template struct Torvane::Compile::Type::Meta::Variable::MetaVariableFamily<B>;             \
  template class Torvane::Compile::Type::Meta::Substitution::SolutionMentions<B>;            \
  template class Torvane::Compile::Type::Meta::Substitution::MetaSubstituter<B>;             \
  template struct Torvane::Compile::Type::Meta::Substitution::MetaSubstitutionFamily<B>;     \
  template class Torvane::Compile::Type::Monad::Class::TypeChecker<B>;                       \
  template struct Torvane::Compile::Type::Monad::Class::CheckerFamily<B>;                    \
  template struct Torvane::Compile::Type::Irrelevance::IrrelevanceFamily<B>;
