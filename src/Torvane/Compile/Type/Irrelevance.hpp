#pragma once
// Removal of irrelevant code (module Torvane.Compile.Type.Irrelevance).
//
// After type checking, arguments and binders marked `Irrelevant` serve
// only the checker. The removal drops every irrelevant argument (with
// everything inside it) and every irrelevant `Pi` or `Lam` binder; a use of
// a removed binder's variable becomes the unit literal (with the removed
// node's provenance) and the indices of variables bound outside it are
// lowered by one. An application left without arguments becomes its
// function. `Let` binders always stay. Declarations are never removed,
// added or reordered; the removal never fails (holes and metas pass
// through untouched).
//
//   removeIrrelevantCode(x)                  x a program, declaration,
//                                            expression, argument or binder
//   removeIrrelevantCodeFromProg(logger, p)  the same for a program, as the
//                                            pass "removal of irrelevant code"
//
// The walk keeps explicit work stacks (any depth of nesting, long spines).
// Defined in Irrelevance.tpp, instantiated per builtin set with
// TORVANE_INSTANTIATE_TYPE_IRRELEVANCE.
#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Type::Irrelevance {

using Expr::DeBruijn::Ix;

template <class B>
Syntax::Expr<Ix, B> removeIrrelevantCode(const Syntax::Expr<Ix, B>& e);
template <class B>
Syntax::Arg<Ix, B> removeIrrelevantCode(const Syntax::Arg<Ix, B>& a);
template <class B>
Syntax::Binder<Ix, B> removeIrrelevantCode(const Syntax::Binder<Ix, B>& b);
template <class B>
Syntax::Decl<Ix, B> removeIrrelevantCode(const Syntax::Decl<Ix, B>& d);
template <class B>
Syntax::Prog<Ix, B> removeIrrelevantCode(const Syntax::Prog<Ix, B>& p);

template <class B>
Syntax::Prog<Ix, B> removeIrrelevantCodeFromProg(Torvane::Prelude::Logger& logger, const Syntax::Prog<Ix, B>& p);

} // namespace Torvane::Compile::Type::Irrelevance
