#pragma once
// Arities: the function-type binders of a type (as a value or as an
// expression) and the leading lambdas of an expression. Each count stops at
// the first node of another kind.
#include <cstdint>

#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Arity {

// The number of leading `VPi` binders, whatever their visibility.
template <class B>
std::int64_t arityFromVType(const Expr::Normalised::Value<B>& type) {
  std::int64_t n = 0;
  for (const Expr::Normalised::Value<B>* v = &type; const auto* pi = v->asPi(); v = &pi->body) ++n;
  return n;
}

// The number of `Explicit` binders among the leading `Pi` binders (implicit
// and instance binders are walked through, not counted).
template <class Var, class B>
std::int64_t explicitArityFromType(const Syntax::Expr<Var, B>& type) {
  std::int64_t n = 0;
  for (const Syntax::Expr<Var, B>* t = &type; const auto* pi = t->asPi(); t = &pi->body)
    if (pi->binder.visibility.isExplicit()) ++n;
  return n;
}

// The number of leading `Lam` binders, whatever their visibility.
template <class Var, class B>
std::int64_t lamArity(const Syntax::Expr<Var, B>& e) {
  std::int64_t n = 0;
  for (const Syntax::Expr<Var, B>* x = &e; const auto* lam = x->asLam(); x = &lam->body) ++n;
  return n;
}

} // namespace Torvane::Compile::Arity
