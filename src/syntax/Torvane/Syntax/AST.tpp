#pragma once
// Definitions of the generic walks over expressions declared in AST.hpp.
// Included only by the .cpp files that instantiate them for a variable type
// and builtin set (see TORVANE_INSTANTIATE_SYNTAX_AST).
#include <algorithm>
#include <vector>

#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Syntax {

namespace detail {

template <class T>
std::strong_ordering strongCompare(const T& a, const T& b) {
  if (a < b) return std::strong_ordering::less;
  if (b < a) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

template <class Var, class B>
bool exprEqual(const Expr<Var, B>& a, const Expr<Var, B>& b, bool withProvenance) {
  using N = ExprNode<Var, B>;
  using Bn = GenericBinder<Expr<Var, B>>;
  std::vector<std::pair<const N*, const N*>> work;
  work.emplace_back(a.node(), b.node());
  auto binderHeadEqual = [&](const Bn& x, const Bn& y) {
    if (withProvenance && x.provenance != y.provenance) return false;
    if (!(x.displayForm == y.displayForm && x.visibility == y.visibility && x.relevance == y.relevance)) return false;
    work.emplace_back(x.type.node(), y.type.node());
    return true;
  };
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (x == y) continue;
    if (!x || !y) return false;
    if (x->kind != y->kind || x->hash != y->hash) return false;
    if (withProvenance && x->provenance != y->provenance) return false;
    switch (x->kind) {
    case ExprKind::Universe:
      if (static_cast<const UniverseExpr<Var, B>*>(x)->level != static_cast<const UniverseExpr<Var, B>*>(y)->level)
        return false;
      break;
    case ExprKind::App: {
      // Two metas over runs of variables are equal when the runs are: their
      // arguments carry the provenance of the node, compared above.
      auto rx = static_cast<const AppExpr<Var, B>*>(x)->runLength;
      if (rx != 0 && rx == static_cast<const AppExpr<Var, B>*>(y)->runLength) {
        if (x->looseBound != y->looseBound) return false;
        work.emplace_back(static_cast<const AppExpr<Var, B>*>(x)->fun.node(),
                          static_cast<const AppExpr<Var, B>*>(y)->fun.node());
        break;
      }
      auto ax = &appNode(x);
      auto ay = &appNode(y);
      if (ax->args.size() != ay->args.size()) return false;
      for (std::size_t i = 0; i < ax->args.size(); ++i) {
        const auto& p = ax->args[i];
        const auto& q = ay->args[i];
        if (withProvenance && p.provenance != q.provenance) return false;
        if (p.visibility != q.visibility || p.relevance != q.relevance) return false;
        work.emplace_back(p.expr.node(), q.expr.node());
      }
      work.emplace_back(ax->fun.node(), ay->fun.node());
      break;
    }
    case ExprKind::Pi: {
      auto px = static_cast<const PiExpr<Var, B>*>(x);
      auto py = static_cast<const PiExpr<Var, B>*>(y);
      if (!binderHeadEqual(px->binder, py->binder)) return false;
      work.emplace_back(px->body.node(), py->body.node());
      break;
    }
    case ExprKind::Builtin:
      if (!(static_cast<const BuiltinExpr<Var, B>*>(x)->builtin == static_cast<const BuiltinExpr<Var, B>*>(y)->builtin))
        return false;
      break;
    case ExprKind::BoundVar:
      if (!(static_cast<const BoundVarExpr<Var, B>*>(x)->var == static_cast<const BoundVarExpr<Var, B>*>(y)->var))
        return false;
      break;
    case ExprKind::FreeVar:
      if (static_cast<const FreeVarExpr<Var, B>*>(x)->identifier !=
          static_cast<const FreeVarExpr<Var, B>*>(y)->identifier)
        return false;
      break;
    case ExprKind::Hole:
      if (static_cast<const HoleExpr<Var, B>*>(x)->name != static_cast<const HoleExpr<Var, B>*>(y)->name) return false;
      break;
    case ExprKind::Meta:
      if (static_cast<const MetaExpr<Var, B>*>(x)->meta != static_cast<const MetaExpr<Var, B>*>(y)->meta) return false;
      break;
    case ExprKind::Let: {
      auto lx = static_cast<const LetExpr<Var, B>*>(x);
      auto ly = static_cast<const LetExpr<Var, B>*>(y);
      if (!binderHeadEqual(lx->binder, ly->binder)) return false;
      work.emplace_back(lx->bound.node(), ly->bound.node());
      work.emplace_back(lx->body.node(), ly->body.node());
      break;
    }
    case ExprKind::Lam: {
      auto lx = static_cast<const LamExpr<Var, B>*>(x);
      auto ly = static_cast<const LamExpr<Var, B>*>(y);
      if (!binderHeadEqual(lx->binder, ly->binder)) return false;
      work.emplace_back(lx->body.node(), ly->body.node());
      break;
    }
    }
  }
  return true;
}

// One step of the lexicographic comparison: either a pair of sub-terms still
// to compare, or the already known order of some scalar fields.
template <class N>
struct CompareItem {
  const N* a;
  const N* b;
  std::strong_ordering known;
};

template <class Var, class B>
std::strong_ordering exprCompare(const Expr<Var, B>& a, const Expr<Var, B>& b) {
  using N = ExprNode<Var, B>;
  using Bn = GenericBinder<Expr<Var, B>>;
  using Item = CompareItem<N>;
  constexpr auto eq = std::strong_ordering::equal;
  std::vector<Item> work;
  std::vector<Item> fields;  // the current node's items, in field order
  work.push_back(Item{a.node(), b.node(), eq});
  auto scalar = [&](std::strong_ordering o) { fields.push_back(Item{nullptr, nullptr, o}); };
  auto sub = [&](const Expr<Var, B>& x, const Expr<Var, B>& y) { fields.push_back(Item{x.node(), y.node(), eq}); };
  auto binder = [&](const Bn& x, const Bn& y) {
    std::strong_ordering o = x.displayForm <=> y.displayForm;
    if (o == 0) o = x.visibility <=> y.visibility;
    if (o == 0) o = x.relevance <=> y.relevance;
    scalar(o);
    sub(x.type, y.type);
  };
  while (!work.empty()) {
    Item item = work.back();
    work.pop_back();
    if (!item.a && !item.b) {
      if (item.known != 0) return item.known;
      continue;
    }
    const N* x = item.a;
    const N* y = item.b;
    if (x == y) continue;
    if (!x) return std::strong_ordering::less;
    if (!y) return std::strong_ordering::greater;
    if (auto o = x->kind <=> y->kind; o != 0) return o;
    fields.clear();
    switch (x->kind) {
    case ExprKind::Universe:
      scalar(static_cast<const UniverseExpr<Var, B>*>(x)->level <=> static_cast<const UniverseExpr<Var, B>*>(y)->level);
      break;
    case ExprKind::App: {
      auto ax = &appNode(x);
      auto ay = &appNode(y);
      sub(ax->fun, ay->fun);
      std::size_t n = std::min(ax->args.size(), ay->args.size());
      for (std::size_t i = 0; i < n; ++i) {
        const auto& p = ax->args[i];
        const auto& q = ay->args[i];
        std::strong_ordering o = p.visibility <=> q.visibility;
        if (o == 0) o = p.relevance <=> q.relevance;
        scalar(o);
        sub(p.expr, q.expr);
      }
      scalar(ax->args.size() <=> ay->args.size());
      break;
    }
    case ExprKind::Pi: {
      auto px = static_cast<const PiExpr<Var, B>*>(x);
      auto py = static_cast<const PiExpr<Var, B>*>(y);
      binder(px->binder, py->binder);
      sub(px->body, py->body);
      break;
    }
    case ExprKind::Builtin:
      scalar(strongCompare(static_cast<const BuiltinExpr<Var, B>*>(x)->builtin,
                           static_cast<const BuiltinExpr<Var, B>*>(y)->builtin));
      break;
    case ExprKind::BoundVar:
      scalar(strongCompare(static_cast<const BoundVarExpr<Var, B>*>(x)->var,
                           static_cast<const BoundVarExpr<Var, B>*>(y)->var));
      break;
    case ExprKind::FreeVar:
      scalar(static_cast<const FreeVarExpr<Var, B>*>(x)->identifier <=>
             static_cast<const FreeVarExpr<Var, B>*>(y)->identifier);
      break;
    case ExprKind::Hole:
      scalar(static_cast<const HoleExpr<Var, B>*>(x)->name <=> static_cast<const HoleExpr<Var, B>*>(y)->name);
      break;
    case ExprKind::Meta:
      scalar(static_cast<const MetaExpr<Var, B>*>(x)->meta <=> static_cast<const MetaExpr<Var, B>*>(y)->meta);
      break;
    case ExprKind::Let: {
      auto lx = static_cast<const LetExpr<Var, B>*>(x);
      auto ly = static_cast<const LetExpr<Var, B>*>(y);
      sub(lx->bound, ly->bound);
      binder(lx->binder, ly->binder);
      sub(lx->body, ly->body);
      break;
    }
    case ExprKind::Lam: {
      auto lx = static_cast<const LamExpr<Var, B>*>(x);
      auto ly = static_cast<const LamExpr<Var, B>*>(y);
      binder(lx->binder, ly->binder);
      sub(lx->body, ly->body);
      break;
    }
    }
    // Leftmost field on top of the stack.
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) work.push_back(*it);
  }
  return std::strong_ordering::equal;
}

} // namespace detail

template <class Var, class B>
bool ExprComparisonFamily<Var, B>::equalImpl(const Expr<Var, B>& a, const Expr<Var, B>& b) {
  return detail::exprEqual(a, b, false);
}

template <class Var, class B>
bool ExprComparisonFamily<Var, B>::equalWithProvenanceImpl(const Expr<Var, B>& a, const Expr<Var, B>& b) {
  return detail::exprEqual(a, b, true);
}

template <class Var, class B>
std::strong_ordering ExprComparisonFamily<Var, B>::compareExprImpl(const Expr<Var, B>& a, const Expr<Var, B>& b) {
  return detail::exprCompare(a, b);
}

} // namespace Torvane::Syntax

// Instantiates the generic expression walks of AST.tpp for one variable type
// and builtin set; use once, in one .cpp, at namespace scope.
#define TORVANE_INSTANTIATE_SYNTAX_AST(VAR, BUILTIN)                    \
  template struct Torvane::Syntax::ExprComparisonFamily<VAR, BUILTIN>;

// The standard builtins' instance over names is compiled once, in AST.cpp;
// every other file that includes this one links against it instead of
// compiling the members it uses again.
extern template struct Torvane::Syntax::ExprComparisonFamily<Torvane::Syntax::Name, Torvane::Syntax::Builtin>;
