#pragma once
// Definitions of the traversals declared in Traversals.hpp. Included only by
// the .cpp that instantiates the expression core for a builtin set.
#include <type_traits>
#include <vector>

#include "Torvane/Compile/Prelude/Traversals.hpp"

namespace Torvane::Compile::Prelude {

namespace detail {

// A node without subterms and builtin, moved to another builtin set (itself
// when the set does not change).
template <class Var, class B2, class B1>
Syntax::Expr<Var, B2> moveLeaf(const Syntax::Expr<Var, B1>& e) {
  using E2 = Syntax::Expr<Var, B2>;
  if constexpr (std::is_same_v<B1, B2>) {
    return e;
  } else {
    switch (e.kind()) {
    case Syntax::ExprKind::Universe: return E2::Universe(e.provenance(), e.asUniverse()->level);
    case Syntax::ExprKind::BoundVar: return E2::BoundVar(e.provenance(), e.asBoundVar()->var);
    case Syntax::ExprKind::FreeVar: return E2::FreeVar(e.provenance(), e.asFreeVar()->identifier);
    case Syntax::ExprKind::Hole: return E2::Hole(e.provenance(), e.asHole()->name);
    default: return E2::Meta(e.provenance(), e.asMeta()->meta);
    }
  }
}

template <class Var, class B1, class B2>
bool same(const Syntax::Expr<Var, B2>& rebuilt, const Syntax::Expr<Var, B1>& original) {
  if constexpr (std::is_same_v<B1, B2>) return rebuilt.sameNode(original);
  else return false;
}

} // namespace detail

template <class Var, class B1, class B2>
Syntax::Expr<Var, B2> traverseBuiltinsWith(const BuiltinUpdate<Var, B1, B2>& f, const Syntax::Expr<Var, B1>& root) {
  using E = Syntax::Expr<Var, B1>;
  using E2 = Syntax::Expr<Var, B2>;
  using Syntax::ExprKind;
  // `BuiltinApp`: an application whose function is a builtin node; only its
  // arguments are visited and the update replaces the whole node.
  enum class Op : std::uint8_t { Visit, App, BuiltinApp, Pi, Lam, Let };
  struct Task {
    Op op;
    const E* expr;  // points into `root`, which outlives the walk
  };
  std::vector<Task> tasks;
  std::vector<E2> results;
  auto rebuildArgs = [&](const std::vector<Arg<Var, B1>>& args, std::size_t first) {
    std::vector<Arg<Var, B2>> out;
    out.reserve(args.size());
    for (std::size_t k = 0; k < args.size(); ++k)
      out.push_back(Arg<Var, B2>{args[k].provenance, args[k].visibility, args[k].relevance, std::move(results[first + k])});
    return out;
  };
  auto rebuildBinder = [](const Binder<Var, B1>& b, E2 type) {
    return Binder<Var, B2>{b.provenance, b.displayForm, b.visibility, b.relevance, std::move(type)};
  };

  tasks.push_back(Task{Op::Visit, &root});
  while (!tasks.empty()) {
    const Task task = tasks.back();
    tasks.pop_back();
    const E& e = *task.expr;
    switch (task.op) {
    case Op::Visit:
      switch (e.kind()) {
      case ExprKind::Builtin: results.push_back(f(e.provenance(), e.provenance(), e.asBuiltin()->builtin, {})); break;
      case ExprKind::App: {
        const auto* app = e.asApp();
        const bool builtinHead = app->fun.kind() == ExprKind::Builtin;
        tasks.push_back(Task{builtinHead ? Op::BuiltinApp : Op::App, &e});
        for (auto it = app->args.rbegin(); it != app->args.rend(); ++it) tasks.push_back(Task{Op::Visit, &it->expr});
        if (!builtinHead) tasks.push_back(Task{Op::Visit, &app->fun});
        break;
      }
      case ExprKind::Pi:
        tasks.push_back(Task{Op::Pi, &e});
        tasks.push_back(Task{Op::Visit, &e.asPi()->body});
        tasks.push_back(Task{Op::Visit, &e.asPi()->binder.type});
        break;
      case ExprKind::Lam:
        tasks.push_back(Task{Op::Lam, &e});
        tasks.push_back(Task{Op::Visit, &e.asLam()->body});
        tasks.push_back(Task{Op::Visit, &e.asLam()->binder.type});
        break;
      case ExprKind::Let:
        tasks.push_back(Task{Op::Let, &e});
        tasks.push_back(Task{Op::Visit, &e.asLet()->body});
        tasks.push_back(Task{Op::Visit, &e.asLet()->binder.type});
        tasks.push_back(Task{Op::Visit, &e.asLet()->bound});
        break;
      default: results.push_back(detail::moveLeaf<Var, B2>(e)); break;
      }
      break;

    case Op::BuiltinApp: {
      const auto* app = e.asApp();
      const std::size_t base = results.size() - app->args.size();
      std::vector<Arg<Var, B2>> args = rebuildArgs(app->args, base);
      results.resize(base);
      results.push_back(f(e.provenance(), app->fun.provenance(), app->fun.asBuiltin()->builtin, std::move(args)));
      break;
    }

    case Op::App: {
      const auto* app = e.asApp();
      const std::size_t n = app->args.size();
      const std::size_t base = results.size() - n - 1;
      bool changed = !detail::same(results[base], app->fun);
      for (std::size_t k = 0; k < n && !changed; ++k) changed = !detail::same(results[base + 1 + k], app->args[k].expr);
      if (!changed) {
        results.resize(base);
        if constexpr (std::is_same_v<B1, B2>) results.push_back(e);
        break;
      }
      std::vector<Arg<Var, B2>> args = rebuildArgs(app->args, base + 1);
      E2 fun = std::move(results[base]);
      results.resize(base);
      results.push_back(Expr::DeBruijn::mkAppMerged(e.provenance(), fun, std::move(args)));
      break;
    }

    case Op::Pi:
    case Op::Lam: {
      const auto& binder = task.op == Op::Pi ? e.asPi()->binder : e.asLam()->binder;
      const E& body = task.op == Op::Pi ? e.asPi()->body : e.asLam()->body;
      const std::size_t base = results.size() - 2;
      if (detail::same(results[base], binder.type) && detail::same(results[base + 1], body)) {
        results.resize(base);
        if constexpr (std::is_same_v<B1, B2>) results.push_back(e);
        break;
      }
      Binder<Var, B2> b = rebuildBinder(binder, std::move(results[base]));
      E2 newBody = std::move(results[base + 1]);
      results.resize(base);
      results.push_back(task.op == Op::Pi ? E2::Pi(e.provenance(), std::move(b), std::move(newBody))
                                          : E2::Lam(e.provenance(), std::move(b), std::move(newBody)));
      break;
    }

    case Op::Let: {
      const auto* let = e.asLet();
      const std::size_t base = results.size() - 3;
      if (detail::same(results[base], let->bound) && detail::same(results[base + 1], let->binder.type) &&
          detail::same(results[base + 2], let->body)) {
        results.resize(base);
        if constexpr (std::is_same_v<B1, B2>) results.push_back(e);
        break;
      }
      E2 bound = std::move(results[base]);
      Binder<Var, B2> b = rebuildBinder(let->binder, std::move(results[base + 1]));
      E2 body = std::move(results[base + 2]);
      results.resize(base);
      results.push_back(E2::Let(e.provenance(), std::move(bound), std::move(b), std::move(body)));
      break;
    }
    }
  }
  return std::move(results.back());
}

template <class Var, class B>
Syntax::Expr<Var, B> traverseFreeVarsM(const BinderHook<Var, B>& hook, const FreeVarUpdate<Var, B>& update,
                                       const Syntax::Expr<Var, B>& root) {
  using E = Syntax::Expr<Var, B>;
  using Syntax::ExprKind;
  const FreeVarTraversal<Var, B> traverse = [&](const E& e) { return traverseFreeVarsM(hook, update, e); };
  // Applications and bound expressions are walked with a work stack; the
  // body under a binder is traversed by a nested call inside the hook.
  enum class Op : std::uint8_t { Visit, App, Pi, Lam, LetBody };
  struct Task {
    Op op;
    const E* expr;
  };
  std::vector<Task> tasks;
  std::vector<E> results;
  auto binderBody = [&](const Binder<Var, B>& binder, E type, const E& body) {
    Binder<Var, B> b{binder.provenance, binder.displayForm, binder.visibility, binder.relevance, std::move(type)};
    E newBody = hook(b, [&]() { return traverse(body); });
    return std::pair{std::move(b), std::move(newBody)};
  };

  tasks.push_back(Task{Op::Visit, &root});
  while (!tasks.empty()) {
    const Task task = tasks.back();
    tasks.pop_back();
    const E& e = *task.expr;
    switch (task.op) {
    case Op::Visit:
      switch (e.kind()) {
      case ExprKind::FreeVar:
        results.push_back(update(traverse, e.provenance(), e.provenance(), e.asFreeVar()->identifier, {}));
        break;
      case ExprKind::App: {
        const auto* app = e.asApp();
        if (auto head = app->fun.asFreeVar()) {
          results.push_back(update(traverse, e.provenance(), app->fun.provenance(), head->identifier, app->args));
          break;
        }
        tasks.push_back(Task{Op::App, &e});
        for (auto it = app->args.rbegin(); it != app->args.rend(); ++it) tasks.push_back(Task{Op::Visit, &it->expr});
        tasks.push_back(Task{Op::Visit, &app->fun});
        break;
      }
      case ExprKind::Pi:
        tasks.push_back(Task{Op::Pi, &e});
        tasks.push_back(Task{Op::Visit, &e.asPi()->binder.type});
        break;
      case ExprKind::Lam:
        tasks.push_back(Task{Op::Lam, &e});
        tasks.push_back(Task{Op::Visit, &e.asLam()->binder.type});
        break;
      case ExprKind::Let:
        tasks.push_back(Task{Op::LetBody, &e});
        tasks.push_back(Task{Op::Visit, &e.asLet()->binder.type});
        tasks.push_back(Task{Op::Visit, &e.asLet()->bound});
        break;
      default: results.push_back(e); break;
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
      std::vector<Arg<Var, B>> args;
      args.reserve(n);
      for (std::size_t k = 0; k < n; ++k) {
        const auto& a = app->args[k];
        args.push_back(Arg<Var, B>{a.provenance, a.visibility, a.relevance, std::move(results[base + 1 + k])});
      }
      E fun = std::move(results[base]);
      results.resize(base);
      results.push_back(Expr::DeBruijn::mkAppMerged(e.provenance(), fun, std::move(args)));
      break;
    }

    case Op::Pi:
    case Op::Lam: {
      const auto& binder = task.op == Op::Pi ? e.asPi()->binder : e.asLam()->binder;
      const E& body = task.op == Op::Pi ? e.asPi()->body : e.asLam()->body;
      E type = std::move(results.back());
      results.pop_back();
      auto [b, newBody] = binderBody(binder, std::move(type), body);
      if (b.type.sameNode(binder.type) && newBody.sameNode(body)) {
        results.push_back(e);
        break;
      }
      results.push_back(task.op == Op::Pi ? E::Pi(e.provenance(), std::move(b), std::move(newBody))
                                          : E::Lam(e.provenance(), std::move(b), std::move(newBody)));
      break;
    }

    case Op::LetBody: {
      const auto* let = e.asLet();
      E type = std::move(results.back());
      results.pop_back();
      E bound = std::move(results.back());
      results.pop_back();
      auto [b, newBody] = binderBody(let->binder, std::move(type), let->body);
      if (bound.sameNode(let->bound) && b.type.sameNode(let->binder.type) && newBody.sameNode(let->body)) {
        results.push_back(e);
        break;
      }
      results.push_back(E::Let(e.provenance(), std::move(bound), std::move(b), std::move(newBody)));
      break;
    }
    }
  }
  return std::move(results.back());
}

template <class Var, class B>
std::set<Identifier> freeVarsIn(const Syntax::Expr<Var, B>& root) {
  using E = Syntax::Expr<Var, B>;
  using Syntax::ExprKind;
  std::set<Identifier> out;
  std::vector<const E*> work{&root};
  while (!work.empty()) {
    const E& e = *work.back();
    work.pop_back();
    switch (e.kind()) {
    case ExprKind::FreeVar: out.insert(e.asFreeVar()->identifier); break;
    case ExprKind::App:
      work.push_back(&e.asApp()->fun);
      for (const auto& a : e.asApp()->args) work.push_back(&a.expr);
      break;
    case ExprKind::Pi:
      work.push_back(&e.asPi()->binder.type);
      work.push_back(&e.asPi()->body);
      break;
    case ExprKind::Lam:
      work.push_back(&e.asLam()->binder.type);
      work.push_back(&e.asLam()->body);
      break;
    case ExprKind::Let:
      work.push_back(&e.asLet()->bound);
      work.push_back(&e.asLet()->binder.type);
      work.push_back(&e.asLet()->body);
      break;
    default: break;
    }
  }
  return out;
}

} // namespace Torvane::Compile::Prelude

// Instantiates the traversals for one builtin set (rewrites within the set,
// over indices and over names); use once, in one .cpp, at namespace scope.
#define TORVANE_INSTANTIATE_COMPILE_TRAVERSALS_FOR(VAR, BUILTIN)                                                   \
  template Torvane::Syntax::Expr<VAR, BUILTIN> Torvane::Compile::Prelude::traverseBuiltinsWith(                     \
      const Torvane::Compile::Prelude::BuiltinUpdate<VAR, BUILTIN, BUILTIN>&,                                      \
      const Torvane::Syntax::Expr<VAR, BUILTIN>&);                                                                 \
  template Torvane::Syntax::Expr<VAR, BUILTIN> Torvane::Compile::Prelude::traverseFreeVarsM(                        \
      const Torvane::Compile::Prelude::BinderHook<VAR, BUILTIN>&,                                                  \
      const Torvane::Compile::Prelude::FreeVarUpdate<VAR, BUILTIN>&, const Torvane::Syntax::Expr<VAR, BUILTIN>&);   \
  template std::set<Torvane::Syntax::Identifier> Torvane::Compile::Prelude::freeVarsIn(                            \
      const Torvane::Syntax::Expr<VAR, BUILTIN>&);
#define TORVANE_INSTANTIATE_COMPILE_TRAVERSALS(BUILTIN)                                                            \
  TORVANE_INSTANTIATE_COMPILE_TRAVERSALS_FOR(Torvane::Expr::DeBruijn::Ix, BUILTIN)                                 \
  TORVANE_INSTANTIATE_COMPILE_TRAVERSALS_FOR(Torvane::Syntax::Name, BUILTIN)
// Instantiates the builtin traversal from one builtin set into another.
#define TORVANE_INSTANTIATE_COMPILE_BUILTIN_CONVERSION(VAR, FROM, TO)                                              \
  template Torvane::Syntax::Expr<VAR, TO> Torvane::Compile::Prelude::traverseBuiltinsWith(                          \
      const Torvane::Compile::Prelude::BuiltinUpdate<VAR, FROM, TO>&, const Torvane::Syntax::Expr<VAR, FROM>&);
