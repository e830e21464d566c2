#pragma once
// Small queries on expressions, arguments and binders.
#include <optional>
#include <utility>
#include <vector>

#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Rewrite.hpp"

namespace Torvane::Compile::Prelude::Utils {

using Syntax::Arg;
using Syntax::Binder;
using Syntax::Expr;
using Syntax::GenericArg;
using Syntax::GenericBinder;
using Syntax::Identifier;

// True exactly for a `Universe` (of any level).
template <class Var, class B>
bool isTypeUniverse(const Expr<Var, B>& e) {
  return e.kind() == Syntax::ExprKind::Universe;
}

// The identifiers of all free variables in the order met (an application's
// function, then its arguments; a binder's type, then the body; a `Let`'s
// bound expression, binder type, body), repetitions kept.
template <class Var, class B>
std::vector<Identifier> freeNamesIn(const Expr<Var, B>& root) {
  std::vector<Identifier> out;
  Syntax::Rewrite::forEachSubterm(root, [&](const Expr<Var, B>& e) {
    if (const auto* v = e.asFreeVar()) out.push_back(v->identifier);
    return e.hasFreeVars();
  });
  return out;
}

// An application's function and arguments; anything else with no arguments.
template <class Var, class B>
std::pair<Expr<Var, B>, std::vector<Arg<Var, B>>> toHead(const Expr<Var, B>& e) {
  if (auto app = e.asApp()) return {app->fun, app->args};
  return {e, {}};
}

// An application's function; anything else itself.
template <class Var, class B>
Expr<Var, B> exprHead(const Expr<Var, B>& e) {
  if (auto app = e.asApp()) return app->fun;
  return e;
}

// The meta-variable of a `Meta`, or of the function of an application whose
// function is a `Meta` (one level of application only).
template <class Var, class B>
std::optional<Syntax::MetaID> getMetaID(const Expr<Var, B>& e) {
  if (auto m = e.asMeta()) return m->meta;
  if (auto app = e.asApp())
    if (auto m = app->fun.asMeta()) return m->meta;
  return std::nullopt;
}

// The expressions of the explicit arguments, in order.
template <class E>
std::vector<E> onlyExplicit(const std::vector<GenericArg<E>>& args) {
  std::vector<E> out;
  for (const auto& a : args)
    if (a.visibility.isExplicit()) out.push_back(a.expr);
  return out;
}
template <class E>
std::vector<E> filterOutNonExplicitArgs(const std::vector<GenericArg<E>>& args) {
  return onlyExplicit(args);
}

template <class E>
std::optional<E> getExplicitArg(const GenericArg<E>& a) {
  if (a.visibility.isExplicit()) return a.expr;
  return std::nullopt;
}
// `Instance` arguments give none.
template <class E>
std::optional<E> getImplicitArg(const GenericArg<E>& a) {
  if (a.visibility.isImplicit()) return a.expr;
  return std::nullopt;
}
template <class E>
std::optional<E> getRelevantArg(const GenericArg<E>& a) {
  if (a.relevance == Syntax::Relevance::Relevant) return a.expr;
  return std::nullopt;
}

// The name held by the binder's display form; a binder that shows only its
// type is a developer error.
template <class E>
Syntax::Name getBinderName(const GenericBinder<E>& b) {
  std::optional<Syntax::Name> name = Syntax::nameOf(b);
  if (!name) Syntax::developerError("Binder unexpectedly does not appear to have a name");
  return *name;
}

} // namespace Torvane::Compile::Prelude::Utils
