#pragma once
// Two-way patterns of applications of the standard builtin functions, over
// expressions of the standard builtins with any variable type.
//
// Each pattern is a struct with a static `build` (parameters in the order of
// the shape) and a static `match` yielding the same parameters or none:
//
//   Expr<Var, Builtin> e = AndExpr::build<Var>(p, args);
//   if (auto m = QuantifierExpr::match(e)) { auto& [p, q, binder, body] = *m; ... }
//
// Builders stamp their one provenance on every node they make (the
// application, the builtin head and, where they make them, the argument and
// the lambda), always directly over the builtin head. Matchers need an
// application whose function is directly a builtin node holding a
// `BuiltinFunction`, and yield the application's provenance; they never
// raise. Argument lists must be non-empty where the shape takes a list.
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Expr::BuiltinPatterns {

using Syntax::Builtin;
using Syntax::BuiltinFunction;
using Syntax::Expr;
using Syntax::Provenance;

template <class Var>
using Args = std::vector<Syntax::Arg<Var, Builtin>>;

namespace detail {

// The application and function of `f args` when f is a builtin node holding
// a builtin function.
template <class Var>
std::pair<const Syntax::AppExpr<Var, Builtin>*, const BuiltinFunction*> functionApp(const Expr<Var, Builtin>& e) {
  auto app = e.asApp();
  if (!app) return {nullptr, nullptr};
  auto head = app->fun.asBuiltin();
  if (!head) return {nullptr, nullptr};
  const BuiltinFunction* f = head->builtin.asFunction();
  if (!f) return {nullptr, nullptr};
  return {app, f};
}

template <class Var>
Expr<Var, Builtin> buildFunctionApp(const Provenance& p, const BuiltinFunction& f, Args<Var> args) {
  return Expr<Var, Builtin>::App(p, Expr<Var, Builtin>::Builtin(p, Builtin(f)), std::move(args));
}

// One named function applied to any arguments (`And`, `Or`, ...).
template <BuiltinFunction (*Make)(), BuiltinFunction::Kind K>
struct NamedFunctionExpr {
  template <class Var>
  static Expr<Var, Builtin> build(const Provenance& p, Args<Var> args) {
    return buildFunctionApp<Var>(p, Make(), std::move(args));
  }
  template <class Var>
  static std::optional<std::pair<Provenance, Args<Var>>> match(const Expr<Var, Builtin>& e) {
    auto [app, f] = functionApp(e);
    if (!f || f->kind() != K) return std::nullopt;
    return std::pair{e.provenance(), app->args};
  }
};

} // namespace detail

// Any builtin function applied to arguments.
struct BuiltinFunctionExpr {
  template <class Var>
  static Expr<Var, Builtin> build(const Provenance& p, const BuiltinFunction& f, Args<Var> args) {
    return detail::buildFunctionApp<Var>(p, f, std::move(args));
  }
  template <class Var>
  static std::optional<std::tuple<Provenance, BuiltinFunction, Args<Var>>> match(const Expr<Var, Builtin>& e) {
    auto [app, f] = detail::functionApp(e);
    if (!f) return std::nullopt;
    return std::tuple{e.provenance(), *f, app->args};
  }
};

// As `BuiltinFunctionExpr` with the function before the provenance; neither
// the function nor the number of arguments is tested.
struct BooleanOp2Expr {
  template <class Var>
  static Expr<Var, Builtin> build(const BuiltinFunction& f, const Provenance& p, Args<Var> args) {
    return detail::buildFunctionApp<Var>(p, f, std::move(args));
  }
  template <class Var>
  static std::optional<std::tuple<BuiltinFunction, Provenance, Args<Var>>> match(const Expr<Var, Builtin>& e) {
    auto [app, f] = detail::functionApp(e);
    if (!f) return std::nullopt;
    return std::tuple{*f, e.provenance(), app->args};
  }
};

// The arguments' number, visibility and relevance are not tested.
using AndExpr = detail::NamedFunctionExpr<&BuiltinFunction::And, BuiltinFunction::Kind::And>;
using OrExpr = detail::NamedFunctionExpr<&BuiltinFunction::Or, BuiltinFunction::Kind::Or>;
using ImpliesExpr = detail::NamedFunctionExpr<&BuiltinFunction::Implies, BuiltinFunction::Kind::Implies>;
using NotExpr = detail::NamedFunctionExpr<&BuiltinFunction::Not, BuiltinFunction::Kind::Not>;

// `Equals` with its domain and operator.
struct EqualityExpr {
  template <class Var>
  static Expr<Var, Builtin> build(const Provenance& p, Syntax::EqualityDomain dom, Syntax::EqualityOp op,
                                  Args<Var> args) {
    return detail::buildFunctionApp<Var>(p, BuiltinFunction::Equals(dom, op), std::move(args));
  }
  template <class Var>
  static std::optional<std::tuple<Provenance, Syntax::EqualityDomain, Syntax::EqualityOp, Args<Var>>> match(
      const Expr<Var, Builtin>& e) {
    auto [app, f] = detail::functionApp(e);
    if (!f || f->kind() != BuiltinFunction::Kind::Equals) return std::nullopt;
    return std::tuple{e.provenance(), f->equalityDomain(), f->equalityOp(), app->args};
  }
};

// `Order` with its domain and operator.
struct OrderExpr {
  template <class Var>
  static Expr<Var, Builtin> build(const Provenance& p, Syntax::OrderDomain dom, Syntax::OrderOp op, Args<Var> args) {
    return detail::buildFunctionApp<Var>(p, BuiltinFunction::Order(dom, op), std::move(args));
  }
  template <class Var>
  static std::optional<std::tuple<Provenance, Syntax::OrderDomain, Syntax::OrderOp, Args<Var>>> match(
      const Expr<Var, Builtin>& e) {
    auto [app, f] = detail::functionApp(e);
    if (!f || f->kind() != BuiltinFunction::Kind::Order) return std::nullopt;
    return std::tuple{e.provenance(), f->orderDomain(), f->orderOp(), app->args};
  }
};

// `If` applied to its type (implicit, relevant) and the further arguments
// (any number, possibly none). The builder marks the type argument as
// inserted; the matcher accepts it inserted or not.
struct IfExpr {
  template <class Var>
  static Expr<Var, Builtin> build(const Provenance& p, Expr<Var, Builtin> type, Args<Var> further) {
    Args<Var> args;
    args.reserve(further.size() + 1);
    args.push_back(Syntax::Arg<Var, Builtin>{p, Syntax::Visibility::Implicit(true), Syntax::Relevance::Relevant,
                                             std::move(type)});
    for (auto& a : further) args.push_back(std::move(a));
    return detail::buildFunctionApp<Var>(p, BuiltinFunction::If(), std::move(args));
  }
  template <class Var>
  static std::optional<std::tuple<Provenance, Expr<Var, Builtin>, Args<Var>>> match(const Expr<Var, Builtin>& e) {
    auto [app, f] = detail::functionApp(e);
    if (!f || f->kind() != BuiltinFunction::Kind::If) return std::nullopt;
    const auto& first = app->args[0];
    if (!first.visibility.isImplicit() || first.relevance != Syntax::Relevance::Relevant) return std::nullopt;
    return std::tuple{e.provenance(), first.expr, Args<Var>(app->args.begin() + 1, app->args.end())};
  }
};

// `Quantifier` q applied to exactly one explicit relevant lambda; the
// quantified variable's name and type travel in the lambda's binder.
struct QuantifierExpr {
  template <class Var>
  static Expr<Var, Builtin> build(const Provenance& p, Syntax::Quantifier q, Syntax::Binder<Var, Builtin> binder,
                                  Expr<Var, Builtin> body) {
    Args<Var> args;
    args.push_back(Syntax::Arg<Var, Builtin>{p, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant,
                                             Expr<Var, Builtin>::Lam(p, std::move(binder), std::move(body))});
    return detail::buildFunctionApp<Var>(p, BuiltinFunction::Quantifier(q), std::move(args));
  }
  template <class Var>
  static std::optional<std::tuple<Provenance, Syntax::Quantifier, Syntax::Binder<Var, Builtin>, Expr<Var, Builtin>>>
  match(const Expr<Var, Builtin>& e) {
    auto [app, f] = detail::functionApp(e);
    if (!f || f->kind() != BuiltinFunction::Kind::Quantifier) return std::nullopt;
    if (app->args.size() != 1) return std::nullopt;
    const auto& a = app->args[0];
    if (!a.visibility.isExplicit() || a.relevance != Syntax::Relevance::Relevant) return std::nullopt;
    auto lam = a.expr.asLam();
    if (!lam) return std::nullopt;
    return std::tuple{e.provenance(), f->quantifier(), lam->binder, lam->body};
  }
};

namespace detail {
template <Syntax::Quantifier Q>
struct QuantifierOf {
  template <class Var>
  static Expr<Var, Builtin> build(const Provenance& p, Syntax::Binder<Var, Builtin> binder, Expr<Var, Builtin> body) {
    return QuantifierExpr::build<Var>(p, Q, std::move(binder), std::move(body));
  }
  template <class Var>
  static std::optional<std::tuple<Provenance, Syntax::Binder<Var, Builtin>, Expr<Var, Builtin>>> match(
      const Expr<Var, Builtin>& e) {
    auto m = QuantifierExpr::match(e);
    if (!m || std::get<1>(*m) != Q) return std::nullopt;
    return std::tuple{std::get<0>(*m), std::move(std::get<2>(*m)), std::move(std::get<3>(*m))};
  }
};
} // namespace detail

using ForallExpr = detail::QuantifierOf<Syntax::Quantifier::Forall>;
using ExistsExpr = detail::QuantifierOf<Syntax::Quantifier::Exists>;

} // namespace Torvane::Expr::BuiltinPatterns
