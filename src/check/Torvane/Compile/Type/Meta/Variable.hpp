#pragma once
// Metas in syntax (module Torvane.Compile.Type.Meta.Variable): what the
// checker records about each meta (`MetaInfo`), which metas a piece of
// syntax mentions (`findMetas`, `metasIn`), the expression standing for a
// fresh meta (`makeMetaExpr`), a meta's type closed over its context
// (`makeMetaType`) and the variables a meta is applied to
// (`getMetaDependencies`, `getNormMetaDependencies`).
//
// Nothing here logs or touches the checker state. `metasIn` walks with
// explicit work stacks, so 100,000-deep terms are safe.
//
// The expression and value walks are defined in Variable.tpp and
// instantiated per builtin set (`MetaVariableFamily<B>`).
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Compile/Type/Core.hpp"
#include "Torvane/Compile/Type/Meta/Set.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Type::Meta::Variable {

using Expr::DeBruijn::Ix;
using Expr::DeBruijn::Lv;
using Expr::Normalised::GluedExpr;
using Expr::Normalised::Spine;
using Expr::Normalised::Value;
using Set::MetaSet;
using Syntax::MetaID;
using Syntax::Provenance;

// The binders in scope where a meta was made, innermost first.
template <class B>
using MetaCtx = Core::TypingBoundCtx<B>;

// What the checker records about a meta when it makes it.
template <class B>
struct MetaInfo {
  // Where the syntax that caused the meta is.
  Provenance metaProvenance;
  // The meta's type, valid in metaCtx.
  Syntax::Expr<Ix, B> metaType;
  // The bound context of the meta, innermost first.
  MetaCtx<B> metaCtx;
};

// The same record with `binder` entered as the innermost entry of its
// context.
template <class B>
MetaInfo<B> extendMetaCtx(const Syntax::Binder<Ix, B>& binder, MetaInfo<B> info) {
  info.metaCtx = info.metaCtx.push(binder);
  return info;
}

// ---- Finding metas ---------------------------------------------------------------------
// `findMetas(x, acc)` adds every meta x mentions to acc; `metasIn(x)` is
// the set of them. Expressions: a `Meta` node's meta, and those of every
// sub-expression. Values: a `VMeta`'s meta and those of every spine
// argument and binder type, and of a closure's (`VLam`) binder type,
// environment and body.
// Unification constraints: both sides (not the origin). Instance
// constraints: the goal only (not the solution meta, not the origin).

template <class B>
struct MetaVariableFamily;

template <class B>
void findMetas(const Syntax::Expr<Ix, B>& e, MetaSet& acc) {
  return MetaVariableFamily<B>::findMetasImpl(e, acc);
}
template <class B>
void findMetas(const Value<B>& v, MetaSet& acc) {
  return MetaVariableFamily<B>::findMetasImpl(v, acc);
}

template <class B>
void findMetas(const Syntax::Arg<Ix, B>& a, MetaSet& acc) {
  findMetas(a.expr, acc);
}
template <class B>
void findMetas(const Syntax::Binder<Ix, B>& b, MetaSet& acc) {
  findMetas(b.type, acc);
}
template <class B>
void findMetas(const Expr::Normalised::VArg<B>& a, MetaSet& acc) {
  findMetas(a.expr, acc);
}
template <class B>
void findMetas(const Expr::Normalised::VBinder<B>& b, MetaSet& acc) {
  findMetas(b.type, acc);
}
template <class T>
void findMetas(const std::vector<T>& xs, MetaSet& acc) {
  for (const T& x : xs) findMetas(x, acc);
}
template <class B>
void findMetas(const Core::UnificationConstraint<B>& c, MetaSet& acc) {
  findMetas(c.lhs, acc);
  findMetas(c.rhs, acc);
}
template <class B>
void findMetas(const Core::InstanceConstraint<B>& c, MetaSet& acc) {
  findMetas(c.instanceGoal, acc);
}
template <class B>
void findMetas(const Core::Constraint<B>& c, MetaSet& acc) {
  std::visit([&](const auto& x) { findMetas(x, acc); }, c);
}

template <class T>
MetaSet metasIn(const T& x) {
  MetaSet acc;
  findMetas(x, acc);
  return acc;
}

// ---- Building metas ----------------------------------------------------------------------

// The expression standing for meta m made in context ctx: with an empty
// context the bare `Meta p m` and `VMeta m []`; otherwise m applied, as
// explicit relevant arguments, to every variable of ctx, outermost first
// (`BoundVar` n-1, ..., 0 and `VBoundVar` at levels 0, ..., n-1).
// `makeMetaTerm` and `makeMetaValue` give each half alone. Both are one
// node whatever the size of the context (`Expr::MetaOverVars`,
// `Value::VMetaOverVars`): a definition with n binders makes a meta under
// each, and their arguments written out would be n^2/2 nodes.
template <class B>
Syntax::Expr<Ix, B> makeMetaTerm(const Provenance& p, MetaID m, const MetaCtx<B>& ctx) {
  return Syntax::Expr<Ix, B>::MetaOverVars(p, m, static_cast<std::int64_t>(ctx.size()), 0);
}
template <class B>
Value<B> makeMetaValue(const Provenance& p, MetaID m, const MetaCtx<B>& ctx) {
  return Value<B>::VMetaOverVars(m, p, Lv(0), static_cast<std::int64_t>(ctx.size()));
}
template <class B>
GluedExpr<B> makeMetaExpr(const Provenance& p, MetaID m, const MetaCtx<B>& ctx) {
  return GluedExpr<B>{makeMetaTerm<B>(p, m, ctx), makeMetaValue<B>(p, m, ctx)};
}

// t closed over the binders of ctx: one explicit `Pi` per binder, the
// outermost binder outermost, each shown by name only (flag set; "_" for a
// binder without a name) with that binder's relevance and type.
template <class B>
Syntax::Expr<Ix, B> makeMetaType(const MetaCtx<B>& ctx, const Provenance& p, Syntax::Expr<Ix, B> t) {
  using E = Syntax::Expr<Ix, B>;
  // ctx is innermost first: wrapping in that order makes the last
  // (outermost) binder the outermost Pi.
  ctx.forEach([&](const Syntax::Binder<Ix, B>& b) {
    std::optional<Syntax::Name> name = Syntax::nameOf(b);
    Syntax::BinderDisplayForm form{Syntax::BinderNamingForm::OnlyName(name ? *name : Syntax::Name("_")), true};
    t = E::Pi(p, Syntax::Binder<Ix, B>{p, std::move(form), Syntax::Visibility::Explicit(), b.relevance, b.type}, std::move(t));
  });
  return t;
}

// The indices of the leading explicit arguments that are bound variables;
// stops at the first argument that is not.
template <class B>
std::vector<Ix> getMetaDependencies(const std::vector<Syntax::Arg<Ix, B>>& args) {
  std::vector<Ix> out;
  for (const auto& a : args) {
    const auto* v = a.expr.asBoundVar();
    if (!a.visibility.isExplicit() || !v) break;
    out.push_back(v->var);
  }
  return out;
}

// The levels of the leading explicit arguments that are bound variables
// with an empty spine, and the rest of the spine from the first argument
// that is not.
template <class B>
std::pair<std::vector<Lv>, Spine<B>> getNormMetaDependencies(const Spine<B>& spine) {
  std::vector<Lv> levels;
  std::size_t i = 0;
  for (; i < spine.size(); ++i) {
    const auto* v = spine[i].expr.asBoundVar();
    if (!spine[i].visibility.isExplicit() || !v || !v->spine.empty()) break;
    levels.push_back(v->level);
  }
  return {std::move(levels), Spine<B>(spine.begin() + static_cast<std::ptrdiff_t>(i), spine.end())};
}

// Generalising meta m over a binder of type `type` (its type with the
// current solutions substituted) is only sound when m does not occur in
// that type: the binder would otherwise mention the meta it binds, and the
// meta's application to the new variable would point outside the
// declaration. Raises the developer error "Meta variable ?m found in own
// type '<type>'" when it does.
template <class B>
void requireMetaNotInOwnType(MetaID m, const Syntax::Expr<Ix, B>& type) {
  return MetaVariableFamily<B>::requireMetaNotInOwnTypeImpl(m, type);
}

// The family's functions, instantiated together for a builtin set with
// `template struct MetaVariableFamily<B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class B>
struct MetaVariableFamily {
  TORVANE_FAMILY_OF_LAYER(TypeCheck, B);
  static void findMetasImpl(const Syntax::Expr<Ix, B>& e, MetaSet& acc);
  static void findMetasImpl(const Value<B>& v, MetaSet& acc);
  static void requireMetaNotInOwnTypeImpl(MetaID m, const Syntax::Expr<Ix, B>& type);
};

} // namespace Torvane::Compile::Type::Meta::Variable
