#pragma once
// Bottom-up rebuilds of expressions and values with explicit work stacks, so
// that 100,000-deep nests (long list literals, deep lambda nests) never
// deepen the C++ stack. The rewrites of the printing and descoping steps
// (descoping, builtin conversion, display simplification, quoting) are
// policies over these two walks.
//
// Include only from the .tpp files that define such rewrites.
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Prelude::ExprWalk {

using Expr::DeBruijn::Lv;
using Syntax::ExprKind;

// Rebuilds `root` (over Var and B) into an expression over Var2 and B2.
//
// The policy supplies:
//   Ctx under(const Ctx&, const Syntax::Binder<Var, B>&)
//       the context of the body of a binder (Pi, Lam, Let);
//   Expr<Var2, B2> builtin(const Expr<Var, B>& e, const Ctx&)
//   Expr<Var2, B2> boundVar(const Expr<Var, B>& e, const Ctx&)
//       the replacement of a Builtin and a BoundVar node;
//   Expr<Var2, B2> app(const Expr<Var, B>& e, Expr<Var2, B2> fun,
//                      std::vector<Syntax::Arg<Var2, B2>> args, const Ctx&)
//       the replacement of an application, given its rebuilt function and
//       arguments (each argument keeps its provenance, visibility and
//       relevance; the i-th rebuilt argument is the i-th of e).
// Universe, FreeVar, Hole and Meta nodes are kept; binders keep every field
// but their type, and Pi, Lam and Let nodes keep their provenance. A policy
// may also supply any of these (used when present):
//   Expr<Var2, B2> freeVar(const Expr<Var, B>& e, const Ctx&)
//       the replacement of a FreeVar node;
//   Expr<Var2, B2> pi(const Expr<Var, B>& e, Syntax::Binder<Var2, B2> binder,
//                     Expr<Var2, B2> body, const Ctx&)
//   Expr<Var2, B2> lam(const Expr<Var, B>& e, Syntax::Binder<Var2, B2> binder,
//                      Expr<Var2, B2> body, const Ctx&)
//       the replacement of a Pi or Lam node, given its rebuilt binder (type
//       rebuilt, other fields kept) and body. Children
// are rebuilt left to right in field order: an application's function, then
// its arguments; a binder's type, then the body (a Let's bound expression
// first).
template <class Var2, class B2, class Var, class B, class Ctx, class Policy>
Syntax::Expr<Var2, B2> rebuildExpr(const Syntax::Expr<Var, B>& root, const Ctx& rootCtx, Policy& policy) {
  using E = Syntax::Expr<Var, B>;
  using E2 = Syntax::Expr<Var2, B2>;
  enum class Op : std::uint8_t { Visit, App, Pi, Lam, Let };
  struct Task {
    Op op;
    const E* expr;  // points into `root`, which outlives the walk
    Ctx ctx;
  };

  auto keep = [](const E& e) -> E2 {
    if constexpr (std::is_same_v<E, E2>) {
      return e;
    } else {
      switch (e.kind()) {
      case ExprKind::Universe: return E2::Universe(e.provenance(), e.asUniverse()->level);
      case ExprKind::FreeVar: return E2::FreeVar(e.provenance(), e.asFreeVar()->identifier);
      case ExprKind::Hole: return E2::Hole(e.provenance(), e.asHole()->name);
      default: return E2::Meta(e.provenance(), e.asMeta()->meta);
      }
    }
  };
  auto rebinder = [](const Syntax::Binder<Var, B>& b, E2 type) {
    return Syntax::Binder<Var2, B2>{b.provenance, b.displayForm, b.visibility, b.relevance, std::move(type)};
  };

  std::vector<Task> tasks;
  std::vector<E2> results;
  tasks.push_back(Task{Op::Visit, &root, rootCtx});
  while (!tasks.empty()) {
    Task task = std::move(tasks.back());
    tasks.pop_back();
    const E& e = *task.expr;
    switch (task.op) {
    case Op::Visit:
      switch (e.kind()) {
      case ExprKind::FreeVar:
        if constexpr (requires { policy.freeVar(e, task.ctx); }) {
          results.push_back(policy.freeVar(e, task.ctx));
          break;
        }
        results.push_back(keep(e));
        break;
      case ExprKind::Universe:
      case ExprKind::Hole:
      case ExprKind::Meta: results.push_back(keep(e)); break;
      case ExprKind::Builtin: results.push_back(policy.builtin(e, task.ctx)); break;
      case ExprKind::BoundVar: results.push_back(policy.boundVar(e, task.ctx)); break;
      case ExprKind::App: {
        const auto* app = e.asApp();
        tasks.push_back(Task{Op::App, &e, task.ctx});
        for (auto it = app->args.rbegin(); it != app->args.rend(); ++it) tasks.push_back(Task{Op::Visit, &it->expr, task.ctx});
        tasks.push_back(Task{Op::Visit, &app->fun, task.ctx});
        break;
      }
      case ExprKind::Pi:
      case ExprKind::Lam: {
        const auto& binder = e.kind() == ExprKind::Pi ? e.asPi()->binder : e.asLam()->binder;
        const E& body = e.kind() == ExprKind::Pi ? e.asPi()->body : e.asLam()->body;
        tasks.push_back(Task{e.kind() == ExprKind::Pi ? Op::Pi : Op::Lam, &e, task.ctx});
        tasks.push_back(Task{Op::Visit, &body, policy.under(task.ctx, binder)});
        tasks.push_back(Task{Op::Visit, &binder.type, task.ctx});
        break;
      }
      case ExprKind::Let: {
        const auto* let = e.asLet();
        tasks.push_back(Task{Op::Let, &e, task.ctx});
        tasks.push_back(Task{Op::Visit, &let->body, policy.under(task.ctx, let->binder)});
        tasks.push_back(Task{Op::Visit, &let->binder.type, task.ctx});
        tasks.push_back(Task{Op::Visit, &let->bound, task.ctx});
        break;
      }
      }
      break;

    case Op::App: {
      const auto* app = e.asApp();
      const std::size_t n = app->args.size();
      const std::size_t base = results.size() - n - 1;
      std::vector<Syntax::Arg<Var2, B2>> args;
      args.reserve(n);
      for (std::size_t k = 0; k < n; ++k) {
        const auto& a = app->args[k];
        args.push_back(Syntax::Arg<Var2, B2>{a.provenance, a.visibility, a.relevance, std::move(results[base + 1 + k])});
      }
      E2 fun = std::move(results[base]);
      results.resize(base);
      results.push_back(policy.app(e, std::move(fun), std::move(args), task.ctx));
      break;
    }

    case Op::Pi:
    case Op::Lam: {
      const auto& binder = task.op == Op::Pi ? e.asPi()->binder : e.asLam()->binder;
      const std::size_t base = results.size() - 2;
      auto b = rebinder(binder, std::move(results[base]));
      E2 body = std::move(results[base + 1]);
      results.resize(base);
      if (task.op == Op::Pi) {
        if constexpr (requires { policy.pi(e, std::move(b), std::move(body), task.ctx); })
          results.push_back(policy.pi(e, std::move(b), std::move(body), task.ctx));
        else
          results.push_back(E2::Pi(e.provenance(), std::move(b), std::move(body)));
      } else {
        if constexpr (requires { policy.lam(e, std::move(b), std::move(body), task.ctx); })
          results.push_back(policy.lam(e, std::move(b), std::move(body), task.ctx));
        else
          results.push_back(E2::Lam(e.provenance(), std::move(b), std::move(body)));
      }
      break;
    }

    case Op::Let: {
      const auto* let = e.asLet();
      const std::size_t base = results.size() - 3;
      E2 bound = std::move(results[base]);
      auto b = rebinder(let->binder, std::move(results[base + 1]));
      E2 body = std::move(results[base + 2]);
      results.resize(base);
      results.push_back(E2::Let(e.provenance(), std::move(bound), std::move(b), std::move(body)));
      break;
    }
    }
  }
  return std::move(results.back());
}

// Turns a value into an expression over Var2 and B2, walking the value with
// an explicit work stack. `level` counts the function-type binders of the
// value crossed on the way down, from the caller's starting level.
//
// The policy supplies:
//   Syntax::Provenance provenance()        stamped on every node built here
//   Expr<Var2, B2> head(const Value<B>& v, Lv level)
//       the head expression of a VMeta, VFreeVar, VBoundVar or VBuiltin;
//   Expr<Var2, B2> lam(const VLamNode<B>& v, Syntax::Binder<Var2, B2> binder, Lv level)
//       a closure, given its binder with the type converted.
// A universe becomes `Universe`; a function type `Pi` over its converted
// binder and its body converted one level deeper; a head with a spine the
// application of the head to the converted arguments (each keeping its own
// provenance, visibility and relevance), the head alone for an empty spine.
template <class Var2, class B2, class B, class Policy>
Syntax::Expr<Var2, B2> valueToExpr(const Expr::Normalised::Value<B>& root, Lv rootLevel, Policy& policy) {
  using V = Expr::Normalised::Value<B>;
  using E2 = Syntax::Expr<Var2, B2>;
  using Expr::Normalised::ValueKind;
  enum class Op : std::uint8_t { Visit, Pi, Lam, Spine };
  struct Task {
    Op op;
    const V* value;  // points into `root`, which outlives the walk
    Lv level;
  };
  auto rebinder = [](const Expr::Normalised::VBinder<B>& b, E2 type) {
    return Syntax::Binder<Var2, B2>{b.provenance, b.displayForm, b.visibility, b.relevance, std::move(type)};
  };

  std::vector<Task> tasks;
  std::vector<E2> results;
  tasks.push_back(Task{Op::Visit, &root, rootLevel});
  while (!tasks.empty()) {
    const Task task = tasks.back();
    tasks.pop_back();
    const V& v = *task.value;
    switch (task.op) {
    case Op::Visit:
      switch (v.kind()) {
      case ValueKind::VUniverse: results.push_back(E2::Universe(policy.provenance(), v.asUniverse()->level)); break;
      case ValueKind::VLam:
        tasks.push_back(Task{Op::Lam, &v, task.level});
        tasks.push_back(Task{Op::Visit, &v.asLam()->binder.type, task.level});
        break;
      case ValueKind::VPi:
        tasks.push_back(Task{Op::Pi, &v, task.level});
        tasks.push_back(Task{Op::Visit, &v.asPi()->body, task.level.succ()});
        tasks.push_back(Task{Op::Visit, &v.asPi()->binder.type, task.level});
        break;
      default: {
        const auto& spine = *v.spine();
        if (spine.empty()) {
          results.push_back(policy.head(v, task.level));
          break;
        }
        tasks.push_back(Task{Op::Spine, &v, task.level});
        for (auto it = spine.rbegin(); it != spine.rend(); ++it) tasks.push_back(Task{Op::Visit, &it->expr, task.level});
        break;
      }
      }
      break;

    case Op::Lam: {
      auto b = rebinder(v.asLam()->binder, std::move(results.back()));
      results.pop_back();
      results.push_back(policy.lam(*v.asLam(), std::move(b), task.level));
      break;
    }

    case Op::Pi: {
      const std::size_t base = results.size() - 2;
      auto b = rebinder(v.asPi()->binder, std::move(results[base]));
      E2 body = std::move(results[base + 1]);
      results.resize(base);
      results.push_back(E2::Pi(policy.provenance(), std::move(b), std::move(body)));
      break;
    }

    case Op::Spine: {
      const auto& spine = *v.spine();
      const std::size_t n = spine.size();
      const std::size_t base = results.size() - n;
      std::vector<Syntax::Arg<Var2, B2>> args;
      args.reserve(n);
      for (std::size_t k = 0; k < n; ++k) {
        const auto& a = spine[k];
        args.push_back(Syntax::Arg<Var2, B2>{a.provenance, a.visibility, a.relevance, std::move(results[base + k])});
      }
      results.resize(base);
      results.push_back(Syntax::normAppList(policy.provenance(), policy.head(v, task.level), std::move(args)));
      break;
    }
    }
  }
  return std::move(results.back());
}

} // namespace Torvane::Compile::Prelude::ExprWalk
