#pragma once
// Bidirectional checking: one walk over an expression of a declaration that
// elaborates it (inserting the arguments left out for implicit and instance
// binders, lambdas for implicit and instance function types, and fresh
// meta-variables for holes) and records every equation between types as a
// unification constraint in the checker state. Nothing is decided here: the
// solving loop decides the constraints later.
//
// Two mutually recursive modes: `checkExpr` is given the type the
// expression must have, `inferExpr` computes one. The walk reads a local
// context (`BidirectionalCtx`) that it extends under binders.
//
// Applications are checked argument by argument in a loop, and the
// function's type is instantiated with all matched arguments in one
// substitution at the end, so an application to n arguments (a vector
// literal of 100,000 elements, whose type has as many binders) costs time
// linear in n and constant stack.
//
// User errors raised: `FunctionTypeMismatch` and `MissingExplicitArgument`
// (as `TypingError`), `RelevantUseOfIrrelevantVariable`. Developer errors:
// an index outside the bound context, a let whose bound expression does not
// come back as one argument, a free variable absent from the declaration
// context.
//
// Generic over the builtin set; defined in Bidirectional.tpp and
// instantiated per builtin set with its type-check layer
// (`BidirectionalFamily<B>`).
#include <utility>

#include "Torvane/Compile/Type/Core.hpp"
#include "Torvane/Compile/Type/Monad/Class.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Type::Bidirectional {

using Expr::DeBruijn::Ix;
using Monad::Class::TypeChecker;

// The local context of the walk: the binders in scope (innermost first) and
// whether the code walked is relevant (`Irrelevant` inside an argument of an
// irrelevant binder).
template <class B>
struct BidirectionalCtx {
  Core::TypingBoundCtx<B> boundCtx;
  Syntax::Relevance relevance = Syntax::Relevance::Relevant;
};

// The empty bound context, relevant.
template <class B>
BidirectionalCtx<B> emptyBidirectionalCtx() {
  return BidirectionalCtx<B>{};
}

template <class B>
struct BidirectionalFamily;

// The expression elaborated against the expected type (written in the
// context's bound context).
template <class B>
Syntax::Expr<Ix, B> checkExpr(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx, const Syntax::Expr<Ix, B>& expectedType,
                              const Syntax::Expr<Ix, B>& expr) {
  return BidirectionalFamily<B>::checkExprImpl(tc, ctx, expectedType, expr);
}

// The expression elaborated, with its type.
template <class B>
std::pair<Syntax::Expr<Ix, B>, Syntax::Expr<Ix, B>> inferExpr(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx,
                                                              const Syntax::Expr<Ix, B>& expr) {
  return BidirectionalFamily<B>::inferExprImpl(tc, ctx, expr);
}

// Records that the expression's actual type must equal the expected one
// (expected on the left).
template <class B>
void checkExprTypesEqual(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx, const Syntax::Provenance& p,
                         const Syntax::Expr<Ix, B>& expr, const Syntax::Expr<Ix, B>& expectedType,
                         const Syntax::Expr<Ix, B>& actualType) {
  BidirectionalFamily<B>::checkExprTypesEqualImpl(tc, ctx, p, expr, expectedType, actualType);
}

// The family's functions, instantiated together for a builtin set with
// `template struct BidirectionalFamily<B>;` (see the layer's Instantiate.tpp);
// the free functions above forward to these members.
template <class B>
struct BidirectionalFamily {
  TORVANE_FAMILY_OF_LAYER(TypeCheck, B);
  static Syntax::Expr<Ix, B> checkExprImpl(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx,
                                           const Syntax::Expr<Ix, B>& expectedType, const Syntax::Expr<Ix, B>& expr);
  static std::pair<Syntax::Expr<Ix, B>, Syntax::Expr<Ix, B>> inferExprImpl(TypeChecker<B>& tc,
                                                                           const BidirectionalCtx<B>& ctx,
                                                                           const Syntax::Expr<Ix, B>& expr);
  static void checkExprTypesEqualImpl(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx, const Syntax::Provenance& p,
                                      const Syntax::Expr<Ix, B>& expr, const Syntax::Expr<Ix, B>& expectedType,
                                      const Syntax::Expr<Ix, B>& actualType);
};

} // namespace Torvane::Compile::Type::Bidirectional
