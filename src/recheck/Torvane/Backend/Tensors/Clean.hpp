#pragma once
// Clean-up of higher-order tensor code before the explicit and loss-function
// back ends (module Torvane.Backend.Tensors.Clean).
//
// `cleanUpHigherOrderStuff` removes type synonyms (definitions whose value
// is a type) and higher-order functions (a function-type binder of the
// declaration's type whose own type is directly a function type) and
// inlines them at every later use: a higher-order function's body takes
// the arguments into its leading lambdas; a type synonym's expansion is
// then normalised and quoted back, in the scope of the binders around the
// use. Declarations are visited in program order, so only uses after a
// removed declaration are inlined. Everything kept is cleaned too: lambdas
// applied where they are written are reduced, and function-type binders
// show only their type. Abstract declarations always stay.
//
// Generic over the builtin set (standard builtins for the explicit target,
// loss builtins for the loss-function target); defined in Clean.tpp and
// instantiated per builtin set with `template struct CleanFamily<B>;`.
// Failures are those of normalisation and pass through.
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Backend::Tensors::Clean {

using Expr::DeBruijn::Ix;

template <class B>
struct CleanFamily;

template <class B>
Syntax::Prog<Ix, B> cleanUpHigherOrderStuff(Torvane::Prelude::Logger& logger, const Syntax::Prog<Ix, B>& prog) {
  return CleanFamily<B>::cleanUpHigherOrderStuffImpl(logger, prog);
}

// The family's functions, instantiated together for a builtin set with
// `template struct CleanFamily<B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class B>
struct CleanFamily {
  TORVANE_FAMILY_OF_LAYER(Recheck, B);
  static Syntax::Prog<Ix, B> cleanUpHigherOrderStuffImpl(Torvane::Prelude::Logger& logger,
                                                         const Syntax::Prog<Ix, B>& prog);
};

// Whether the type is a function type with a binder whose type is itself
// directly a function type.
template <class B>
bool isHigherOrder(const Syntax::Expr<Ix, B>& type) {
  if (!type.asPi()) return false;
  for (const Syntax::Expr<Ix, B>* t = &type; const auto* pi = t->asPi(); t = &pi->body)
    if (pi->binder.type.asPi()) return true;
  return false;
}

} // namespace Torvane::Backend::Tensors::Clean
