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
// the type-check layer (`IrrelevanceFamily<B>`).
#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Type::Irrelevance {

using Expr::DeBruijn::Ix;

template <class B>
struct IrrelevanceFamily;

template <class B>
Syntax::Expr<Ix, B> removeIrrelevantCode(const Syntax::Expr<Ix, B>& e) {
  return IrrelevanceFamily<B>::removeIrrelevantCodeImpl(e);
}
template <class B>
Syntax::Arg<Ix, B> removeIrrelevantCode(const Syntax::Arg<Ix, B>& a) {
  return IrrelevanceFamily<B>::removeIrrelevantCodeImpl(a);
}
template <class B>
Syntax::Binder<Ix, B> removeIrrelevantCode(const Syntax::Binder<Ix, B>& b) {
  return IrrelevanceFamily<B>::removeIrrelevantCodeImpl(b);
}
template <class B>
Syntax::Decl<Ix, B> removeIrrelevantCode(const Syntax::Decl<Ix, B>& d) {
  return IrrelevanceFamily<B>::removeIrrelevantCodeImpl(d);
}
template <class B>
Syntax::Prog<Ix, B> removeIrrelevantCode(const Syntax::Prog<Ix, B>& p) {
  return IrrelevanceFamily<B>::removeIrrelevantCodeImpl(p);
}

template <class B>
Syntax::Prog<Ix, B> removeIrrelevantCodeFromProg(Torvane::Prelude::Logger& logger, const Syntax::Prog<Ix, B>& p) {
  return IrrelevanceFamily<B>::removeIrrelevantCodeFromProgImpl(logger, p);
}

// The family's functions, instantiated together for a builtin set with
// `template struct IrrelevanceFamily<B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class B>
struct IrrelevanceFamily {
  TORVANE_FAMILY_OF_LAYER(TypeCheck, B);
  static Syntax::Expr<Ix, B> removeIrrelevantCodeImpl(const Syntax::Expr<Ix, B>& e);
  static Syntax::Arg<Ix, B> removeIrrelevantCodeImpl(const Syntax::Arg<Ix, B>& a);
  static Syntax::Binder<Ix, B> removeIrrelevantCodeImpl(const Syntax::Binder<Ix, B>& b);
  static Syntax::Decl<Ix, B> removeIrrelevantCodeImpl(const Syntax::Decl<Ix, B>& d);
  static Syntax::Prog<Ix, B> removeIrrelevantCodeImpl(const Syntax::Prog<Ix, B>& p);
  static Syntax::Prog<Ix, B> removeIrrelevantCodeFromProgImpl(Torvane::Prelude::Logger& logger,
                                                              const Syntax::Prog<Ix, B>& p);
};

} // namespace Torvane::Compile::Type::Irrelevance
