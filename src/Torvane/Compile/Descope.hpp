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
// per builtin set (TORVANE_INSTANTIATE_COMPILE_DESCOPE).
#include <cstddef>
#include <functional>

#include "Torvane/Compile/Prelude/Contexts.hpp"
#include "Torvane/Compile/Prelude/Contextualised.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Expr/Relevant.hpp"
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

// The expression traversal shared by both interfaces: every bound variable
// named by `naming` in ctx (extended at the front by each binder's name on
// the way into its body).
template <class B>
Syntax::Expr<Name, B> descopeExpr(const IxNaming& naming, const NamedBoundCtx& ctx, const Syntax::Expr<Ix, B>& e);

// A value turned into a named expression: levels named by `naming`, every
// node built with the empty provenance. A closure's body (still over
// indices) is descoped naively; its environment is not consulted.
template <class B>
Syntax::Expr<Name, B> descopeNormExpr(const LvNaming& naming, const Value<B>& v);

// ---- `DescopeNaive` ---------------------------------------------------------

template <class B>
Syntax::Expr<Name, B> descopeNaive(const Syntax::Expr<Ix, B>& e);
template <class B>
Syntax::Arg<Name, B> descopeNaive(const Syntax::Arg<Ix, B>& a);
template <class B>
Syntax::Binder<Name, B> descopeNaive(const Syntax::Binder<Ix, B>& b);
template <class B>
Syntax::Decl<Name, B> descopeNaive(const Syntax::Decl<Ix, B>& d);
template <class B>
Syntax::Prog<Name, B> descopeNaive(const Syntax::Prog<Ix, B>& p);
// Values, value arguments and value binders: `descopeNormExpr` with
// `naiveLvName`.
template <class B>
Syntax::Expr<Name, B> descopeNaive(const Value<B>& v);
template <class B>
Syntax::Arg<Name, B> descopeNaive(const VArg<B>& a);
template <class B>
Syntax::Binder<Name, B> descopeNaive(const VBinder<B>& b);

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
Syntax::Expr<Name, B> descopeNaiveUpTo(NodeBudget& budget, const Syntax::Expr<Ix, B>& e);
template <class B>
Syntax::Arg<Name, B> descopeNaiveUpTo(NodeBudget& budget, const Syntax::Arg<Ix, B>& a);
template <class B>
Syntax::Binder<Name, B> descopeNaiveUpTo(NodeBudget& budget, const Syntax::Binder<Ix, B>& b);
template <class B>
Syntax::Decl<Name, B> descopeNaiveUpTo(NodeBudget& budget, const Syntax::Decl<Ix, B>& d);
template <class B>
Syntax::Prog<Name, B> descopeNaiveUpTo(NodeBudget& budget, const Syntax::Prog<Ix, B>& p);
template <class B>
Syntax::Expr<Name, B> descopeNaiveUpTo(NodeBudget& budget, const Value<B>& v);
template <class B>
Syntax::Arg<Name, B> descopeNaiveUpTo(NodeBudget& budget, const VArg<B>& a);
template <class B>
Syntax::Binder<Name, B> descopeNaiveUpTo(NodeBudget& budget, const VBinder<B>& b);

// ---- `DescopeNamed` ---------------------------------------------------------

template <class B>
Syntax::Expr<Name, B> descopeNamed(const Contextualised<Syntax::Expr<Ix, B>, NamedBoundCtx>& e);
template <class B>
Syntax::Arg<Name, B> descopeNamed(const Contextualised<Syntax::Arg<Ix, B>, NamedBoundCtx>& a);
template <class B>
Syntax::Binder<Name, B> descopeNamed(const Contextualised<Syntax::Binder<Ix, B>, NamedBoundCtx>& b);
// Declarations and programs: each expression from the empty context.
template <class B>
Syntax::Decl<Name, B> descopeNamed(const Syntax::Decl<Ix, B>& d);
template <class B>
Syntax::Prog<Name, B> descopeNamed(const Syntax::Prog<Ix, B>& p);
// Relevant-only expressions (no flattening of applications; a lambda's
// binders extend the context one after the other) and programs.
template <class B>
Expr::Relevant::RelExpr<Name, B> descopeNamed(const Contextualised<Expr::Relevant::RelExpr<Ix, B>, NamedBoundCtx>& e);
template <class B>
Expr::Relevant::RelProg<Name, B> descopeNamed(const Expr::Relevant::RelProg<Ix, B>& p);

} // namespace Torvane::Compile::Descope
