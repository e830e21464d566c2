#pragma once
// Definition of `subst` on de Bruijn expressions. Included only by the .cpp
// that instantiates the expression core for a builtin set.
#include <utility>
#include <vector>

#include "Torvane/Expr/DeBruijn.hpp"

namespace Torvane::Expr::DeBruijn {

template <class B>
Expr<Ix, B> subst(const SubstContext<Expr<Ix, B>>& ctx, const Expr<Ix, B>& target) {
  using E = Expr<Ix, B>;
  using Syntax::ExprKind;
  // Visit a node, or rebuild one from the results of its children (which
  // sit on top of `results`, in field order).
  enum class Op : std::uint8_t { Visit, App, Pi, Lam, Let };
  struct Task {
    Op op;
    const E* expr;  // points into `target`, which outlives the walk
    std::int64_t depth;
  };

  std::vector<Task> tasks;
  std::vector<E> results;
  // A replacement value met at one depth is usually met again at the same
  // depth: keep its lifted form.
  // The source is held, so its node cannot be freed and its address reused.
  E liftedFrom;
  std::int64_t liftedDepth = 0;
  E lifted;

  tasks.push_back(Task{Op::Visit, &target, ctx.depth.value});
  while (!tasks.empty()) {
    const Task task = tasks.back();
    tasks.pop_back();
    const E& e = *task.expr;
    const std::int64_t d = task.depth;
    switch (task.op) {
    case Op::Visit:
      switch (e.kind()) {
      case ExprKind::Universe:
      case ExprKind::Builtin:
      case ExprKind::FreeVar:
      case ExprKind::Hole:
      case ExprKind::Meta: results.push_back(e); break;
      case ExprKind::BoundVar: {
        const Ix i = e.asBoundVar()->var;
        if (i.value < d) {
          results.push_back(e);
          break;
        }
        SubstResult<E> r = ctx.substitution(Ix(detail::wrapSub(i.value, d)));
        if (const Ix* j = std::get_if<Ix>(&r)) {
          const Ix k(detail::wrapAdd(j->value, d));
          results.push_back(k == i ? e : E::BoundVar(e.provenance(), k));
        } else if (d <= 0) {
          results.push_back(std::get<E>(std::move(r)));
        } else {
          E v = std::get<E>(std::move(r));
          if (liftedFrom.isNull() || !v.sameNode(liftedFrom) || d != liftedDepth) {
            lifted = liftDBIndices(Lv(d), v);
            liftedFrom = std::move(v);
            liftedDepth = d;
          }
          results.push_back(lifted);
        }
        break;
      }
      case ExprKind::App: {
        const auto* app = e.asApp();
        tasks.push_back(Task{Op::App, &e, d});
        for (auto it = app->args.rbegin(); it != app->args.rend(); ++it) tasks.push_back(Task{Op::Visit, &it->expr, d});
        tasks.push_back(Task{Op::Visit, &app->fun, d});
        break;
      }
      case ExprKind::Pi: {
        const auto* pi = e.asPi();
        tasks.push_back(Task{Op::Pi, &e, d});
        tasks.push_back(Task{Op::Visit, &pi->body, detail::wrapAdd(d, 1)});
        tasks.push_back(Task{Op::Visit, &pi->binder.type, d});
        break;
      }
      case ExprKind::Lam: {
        const auto* lam = e.asLam();
        tasks.push_back(Task{Op::Lam, &e, d});
        tasks.push_back(Task{Op::Visit, &lam->body, detail::wrapAdd(d, 1)});
        tasks.push_back(Task{Op::Visit, &lam->binder.type, d});
        break;
      }
      case ExprKind::Let: {
        const auto* let = e.asLet();
        tasks.push_back(Task{Op::Let, &e, d});
        tasks.push_back(Task{Op::Visit, &let->body, detail::wrapAdd(d, 1)});
        tasks.push_back(Task{Op::Visit, &let->binder.type, d});
        tasks.push_back(Task{Op::Visit, &let->bound, d});
        break;
      }
      }
      break;

    case Op::App: {
      const auto* app = e.asApp();
      const std::size_t n = app->args.size();
      const std::size_t base = results.size() - n - 1;
      bool changed = !results[base].sameNode(app->fun);
      for (std::size_t k = 0; k < n && !changed; ++k) changed = !results[base + 1 + k].sameNode(app->args[k].expr);
      if (!changed) {
        results.resize(base);
        results.push_back(e);
        break;
      }
      std::vector<Syntax::Arg<Ix, B>> args;
      args.reserve(n);
      for (std::size_t k = 0; k < n; ++k) {
        const auto& a = app->args[k];
        args.push_back(Syntax::Arg<Ix, B>{a.provenance, a.visibility, a.relevance, std::move(results[base + 1 + k])});
      }
      E fun = std::move(results[base]);
      results.resize(base);
      results.push_back(mkAppMerged(e.provenance(), fun, std::move(args)));
      break;
    }

    case Op::Pi:
    case Op::Lam: {
      const auto& binder = task.op == Op::Pi ? e.asPi()->binder : e.asLam()->binder;
      const E& body = task.op == Op::Pi ? e.asPi()->body : e.asLam()->body;
      const std::size_t base = results.size() - 2;
      if (results[base].sameNode(binder.type) && results[base + 1].sameNode(body)) {
        results.resize(base);
        results.push_back(e);
        break;
      }
      Syntax::Binder<Ix, B> b{binder.provenance, binder.displayForm, binder.visibility, binder.relevance,
                              std::move(results[base])};
      E newBody = std::move(results[base + 1]);
      results.resize(base);
      results.push_back(task.op == Op::Pi ? E::Pi(e.provenance(), std::move(b), std::move(newBody))
                                          : E::Lam(e.provenance(), std::move(b), std::move(newBody)));
      break;
    }

    case Op::Let: {
      const auto* let = e.asLet();
      const std::size_t base = results.size() - 3;
      if (results[base].sameNode(let->bound) && results[base + 1].sameNode(let->binder.type) &&
          results[base + 2].sameNode(let->body)) {
        results.resize(base);
        results.push_back(e);
        break;
      }
      const auto& binder = let->binder;
      E bound = std::move(results[base]);
      Syntax::Binder<Ix, B> b{binder.provenance, binder.displayForm, binder.visibility, binder.relevance,
                              std::move(results[base + 1])};
      E body = std::move(results[base + 2]);
      results.resize(base);
      results.push_back(E::Let(e.provenance(), std::move(bound), std::move(b), std::move(body)));
      break;
    }
    }
  }
  return std::move(results.back());
}

} // namespace Torvane::Expr::DeBruijn

// Instantiates `subst` for one builtin set; use once, in one .cpp, at
// namespace scope.
#define TORVANE_INSTANTIATE_EXPR_DEBRUIJN(BUILTIN)                                                                \
  template Torvane::Syntax::Expr<Torvane::Expr::DeBruijn::Ix, BUILTIN> Torvane::Expr::DeBruijn::subst(            \
      const Torvane::Expr::DeBruijn::SubstContext<Torvane::Syntax::Expr<Torvane::Expr::DeBruijn::Ix, BUILTIN>>&,   \
      const Torvane::Syntax::Expr<Torvane::Expr::DeBruijn::Ix, BUILTIN>&);
