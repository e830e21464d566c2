#pragma once
// Descoping: turning de Bruijn indices (expressions) and levels (values)
// back into names, before printing or writing a named program.
//
//  - `descopeNaive` needs no context and invents names from the numbers:
//    an index i becomes "𝓲i" (its distance to its binder), a level l in a
//    value "𝓵l".
//  - `descopeNamed` names each variable after the binder it refers to,
//    looked up in a named bound context (innermost first): a binder without
//    a name gives "_". An index outside the context (negative, or not below
//    its size) is a broken invariant and raises the developer error
//      During descoping found DeBruijn index 𝓲<i> greater than current
//      context size <n> (<provenance>)
//
// Builtins, free variables, holes and meta-variables are kept. Nested
// applications are flattened into one (the outer provenance kept). Every
// walk uses an explicit work stack.
//
// Generic over the builtin set; defined in Descope.tpp and instantiated once
// per builtin set (`DescopeFamily<B>`, in the expression layer).
#include <cstddef>
#include <functional>

#include "Torvane/Compile/Prelude/Contexts.hpp"
#include "Torvane/Compile/Prelude/Contextualised.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Expr/Relevant.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Descope {

using Expr::DeBruijn::Ix;
using Expr::DeBruijn::Lv;
using Expr::Normalised::Value;
using Expr::Normalised::VArg;
using Expr::Normalised::VBinder;
using Prelude::Contextualised;
using Prelude::Contexts::NamedBoundCtx;
using Syntax::Name;
using Syntax::Provenance;

// Naming function for indices: the provenance of the occurrence, the index
// and the named bound context.
using IxNaming = std::function<Name(const Provenance&, Ix, const NamedBoundCtx&)>;
// Naming function for levels: a provenance and the level.
using LvNaming = std::function<Name(const Provenance&, Lv)>;

// "𝓲i" (the context is not consulted).
Name naiveIxName(const Provenance& p, Ix ix, const NamedBoundCtx& ctx);
// The name at position ix of the context ("_" for an absent name); the
// developer error above when there is no such position.
Name namedIxName(const Provenance& p, Ix ix, const NamedBoundCtx& ctx);
// "𝓵l".
Name naiveLvName(const Provenance& p, Lv lv);

template <class B>
struct DescopeFamily;

// The expression traversal shared by both interfaces: every bound variable
// named by `naming` in ctx (extended at the front by each binder's name on
// the way into its body).
template <class B>
Syntax::Expr<Name, B> descopeExpr(const IxNaming& naming, const NamedBoundCtx& ctx, const Syntax::Expr<Ix, B>& e) {
  return DescopeFamily<B>::descopeExprImpl(naming, ctx, e);
}

// A value turned into a named expression: levels named by `naming`, every
// node built with the empty provenance. A closure's body (still over
// indices) is descoped naively; its environment is not consulted.
template <class B>
Syntax::Expr<Name, B> descopeNormExpr(const LvNaming& naming, const Value<B>& v) {
  return DescopeFamily<B>::descopeNormExprImpl(naming, v);
}

// ---- `DescopeNaive` ---------------------------------------------------------

template <class B>
Syntax::Expr<Name, B> descopeNaive(const Syntax::Expr<Ix, B>& e) {
  return DescopeFamily<B>::descopeNaiveImpl(e);
}
template <class B>
Syntax::Arg<Name, B> descopeNaive(const Syntax::Arg<Ix, B>& a) {
  return DescopeFamily<B>::descopeNaiveImpl(a);
}
template <class B>
Syntax::Binder<Name, B> descopeNaive(const Syntax::Binder<Ix, B>& b) {
  return DescopeFamily<B>::descopeNaiveImpl(b);
}
template <class B>
Syntax::Decl<Name, B> descopeNaive(const Syntax::Decl<Ix, B>& d) {
  return DescopeFamily<B>::descopeNaiveImpl(d);
}
template <class B>
Syntax::Prog<Name, B> descopeNaive(const Syntax::Prog<Ix, B>& p) {
  return DescopeFamily<B>::descopeNaiveImpl(p);
}
// Values, value arguments and value binders: `descopeNormExpr` with
// `naiveLvName`.
template <class B>
Syntax::Expr<Name, B> descopeNaive(const Value<B>& v) {
  return DescopeFamily<B>::descopeNaiveImpl(v);
}
template <class B>
Syntax::Arg<Name, B> descopeNaive(const VArg<B>& a) {
  return DescopeFamily<B>::descopeNaiveImpl(a);
}
template <class B>
Syntax::Binder<Name, B> descopeNaive(const VBinder<B>& b) {
  return DescopeFamily<B>::descopeNaiveImpl(b);
}

// ---- Naive descoping within a budget ----------------------------------------

// How many more nodes a bounded descoping may convert.
struct NodeBudget {
  std::size_t left;
};

// The name that stands for every subterm left out by `descopeNaiveUpTo`.
inline const Name elidedTermName = "\u2026";

// `descopeNaive` that converts nodes, in the order of the walk (a node
// before its children, children left to right), only while the budget
// lasts: each node met after that becomes the variable `elidedTermName`
// and what is below it is not visited. The budget is shared by every part
// of the object (and may be passed on to further objects), so the cost is
// bounded by the budget, not by the size of the object. An object within
// the budget gives exactly `descopeNaive`'s result.
template <class B>
Syntax::Expr<Name, B> descopeNaiveUpTo(NodeBudget& budget, const Syntax::Expr<Ix, B>& e) {
  return DescopeFamily<B>::descopeNaiveUpToImpl(budget, e);
}
template <class B>
Syntax::Arg<Name, B> descopeNaiveUpTo(NodeBudget& budget, const Syntax::Arg<Ix, B>& a) {
  return DescopeFamily<B>::descopeNaiveUpToImpl(budget, a);
}
template <class B>
Syntax::Binder<Name, B> descopeNaiveUpTo(NodeBudget& budget, const Syntax::Binder<Ix, B>& b) {
  return DescopeFamily<B>::descopeNaiveUpToImpl(budget, b);
}
template <class B>
Syntax::Decl<Name, B> descopeNaiveUpTo(NodeBudget& budget, const Syntax::Decl<Ix, B>& d) {
  return DescopeFamily<B>::descopeNaiveUpToImpl(budget, d);
}
template <class B>
Syntax::Prog<Name, B> descopeNaiveUpTo(NodeBudget& budget, const Syntax::Prog<Ix, B>& p) {
  return DescopeFamily<B>::descopeNaiveUpToImpl(budget, p);
}
template <class B>
Syntax::Expr<Name, B> descopeNaiveUpTo(NodeBudget& budget, const Value<B>& v) {
  return DescopeFamily<B>::descopeNaiveUpToImpl(budget, v);
}
template <class B>
Syntax::Arg<Name, B> descopeNaiveUpTo(NodeBudget& budget, const VArg<B>& a) {
  return DescopeFamily<B>::descopeNaiveUpToImpl(budget, a);
}
template <class B>
Syntax::Binder<Name, B> descopeNaiveUpTo(NodeBudget& budget, const VBinder<B>& b) {
  return DescopeFamily<B>::descopeNaiveUpToImpl(budget, b);
}

// ---- `DescopeNamed` ---------------------------------------------------------

template <class B>
Syntax::Expr<Name, B> descopeNamed(const Contextualised<Syntax::Expr<Ix, B>, NamedBoundCtx>& e) {
  return DescopeFamily<B>::descopeNamedImpl(e);
}
template <class B>
Syntax::Arg<Name, B> descopeNamed(const Contextualised<Syntax::Arg<Ix, B>, NamedBoundCtx>& a) {
  return DescopeFamily<B>::descopeNamedImpl(a);
}
template <class B>
Syntax::Binder<Name, B> descopeNamed(const Contextualised<Syntax::Binder<Ix, B>, NamedBoundCtx>& b) {
  return DescopeFamily<B>::descopeNamedImpl(b);
}
// Declarations and programs: each expression from the empty context.
template <class B>
Syntax::Decl<Name, B> descopeNamed(const Syntax::Decl<Ix, B>& d) {
  return DescopeFamily<B>::descopeNamedImpl(d);
}
template <class B>
Syntax::Prog<Name, B> descopeNamed(const Syntax::Prog<Ix, B>& p) {
  return DescopeFamily<B>::descopeNamedImpl(p);
}
// Relevant-only expressions (no flattening of applications; a lambda's
// binders extend the context one after the other) and programs.
template <class B>
Expr::Relevant::RelExpr<Name, B> descopeNamed(const Contextualised<Expr::Relevant::RelExpr<Ix, B>, NamedBoundCtx>& e) {
  return DescopeFamily<B>::descopeNamedImpl(e);
}
template <class B>
Expr::Relevant::RelProg<Name, B> descopeNamed(const Expr::Relevant::RelProg<Ix, B>& p) {
  return DescopeFamily<B>::descopeNamedImpl(p);
}

// The family's functions, instantiated together for a builtin set with
// `template struct DescopeFamily<B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class B>
struct DescopeFamily {
  TORVANE_FAMILY_OF_LAYER(Expr, B);
  static Syntax::Expr<Name, B> descopeExprImpl(const IxNaming& naming, const NamedBoundCtx& ctx,
                                               const Syntax::Expr<Ix, B>& e);
  static Syntax::Expr<Name, B> descopeNormExprImpl(const LvNaming& naming, const Value<B>& v);
  static Syntax::Expr<Name, B> descopeNaiveImpl(const Syntax::Expr<Ix, B>& e);
  static Syntax::Arg<Name, B> descopeNaiveImpl(const Syntax::Arg<Ix, B>& a);
  static Syntax::Binder<Name, B> descopeNaiveImpl(const Syntax::Binder<Ix, B>& b);
  static Syntax::Decl<Name, B> descopeNaiveImpl(const Syntax::Decl<Ix, B>& d);
  static Syntax::Prog<Name, B> descopeNaiveImpl(const Syntax::Prog<Ix, B>& p);
  static Syntax::Expr<Name, B> descopeNaiveImpl(const Value<B>& v);
  static Syntax::Arg<Name, B> descopeNaiveImpl(const VArg<B>& a);
  static Syntax::Binder<Name, B> descopeNaiveImpl(const VBinder<B>& b);
  static Syntax::Expr<Name, B> descopeNamedImpl(const Contextualised<Syntax::Expr<Ix, B>, NamedBoundCtx>& e);
  static Syntax::Arg<Name, B> descopeNamedImpl(const Contextualised<Syntax::Arg<Ix, B>, NamedBoundCtx>& a);
  static Syntax::Binder<Name, B> descopeNamedImpl(const Contextualised<Syntax::Binder<Ix, B>, NamedBoundCtx>& b);
  static Syntax::Decl<Name, B> descopeNamedImpl(const Syntax::Decl<Ix, B>& d);
  static Syntax::Prog<Name, B> descopeNamedImpl(const Syntax::Prog<Ix, B>& p);
  static Expr::Relevant::RelExpr<Name, B> descopeNamedImpl(
      const Contextualised<Expr::Relevant::RelExpr<Ix, B>, NamedBoundCtx>& e);
  static Expr::Relevant::RelProg<Name, B> descopeNamedImpl(const Expr::Relevant::RelProg<Ix, B>& p);
  static Syntax::Expr<Name, B> descopeNaiveUpToImpl(NodeBudget& budget, const Syntax::Expr<Ix, B>& e);
  static Syntax::Arg<Name, B> descopeNaiveUpToImpl(NodeBudget& budget, const Syntax::Arg<Ix, B>& a);
  static Syntax::Binder<Name, B> descopeNaiveUpToImpl(NodeBudget& budget, const Syntax::Binder<Ix, B>& b);
  static Syntax::Decl<Name, B> descopeNaiveUpToImpl(NodeBudget& budget, const Syntax::Decl<Ix, B>& d);
  static Syntax::Prog<Name, B> descopeNaiveUpToImpl(NodeBudget& budget, const Syntax::Prog<Ix, B>& p);
  static Syntax::Expr<Name, B> descopeNaiveUpToImpl(NodeBudget& budget, const Value<B>& v);
  static Syntax::Arg<Name, B> descopeNaiveUpToImpl(NodeBudget& budget, const VArg<B>& a);
  static Syntax::Binder<Name, B> descopeNaiveUpToImpl(NodeBudget& budget, const VBinder<B>& b);
};

} // namespace Torvane::Compile::Descope
