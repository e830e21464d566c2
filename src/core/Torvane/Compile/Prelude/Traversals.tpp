#pragma once
// Definitions of the traversals declared in Traversals.hpp. Included only by
// the .cpp that instantiates the expression core for a builtin set.
#include <type_traits>
#include <vector>

#include "Torvane/Compile/Prelude/Traversals.hpp"
#include "Torvane/Syntax/Rewrite.hpp"

namespace Torvane::Compile::Prelude {

namespace detail {

// `traverseBuiltinsWith` as a rewrite policy: a builtin node, or an
// application whose function is a builtin node (only its arguments are
// walked), is replaced by the update; every other node is kept, rebuilt
// only where something below it changed, applications merged.
template <class Var, class B1, class B2>
struct BuiltinUpdatePolicy {
  using E = Syntax::Expr<Var, B1>;
  using E2 = Syntax::Expr<Var, B2>;
  const BuiltinUpdate<Var, B1, B2>& f;

  E2 builtin(const E& e, Syntax::Rewrite::NoCtx) const {
    return f(e.provenance(), e.provenance(), e.asBuiltin()->builtin, {});
  }
  bool visitFun(const E& e) const { return e.asApp()->fun.kind() != Syntax::ExprKind::Builtin; }
  E2 app(const E& e, E2 fun, std::vector<Arg<Var, B2>> args, Syntax::Rewrite::NoCtx) const {
    const auto* node = e.asApp();
    if (fun.isNull()) return f(e.provenance(), node->fun.provenance(), node->fun.asBuiltin()->builtin, std::move(args));
    if constexpr (std::is_same_v<B1, B2>) {
      bool changed = !fun.sameNode(node->fun);
      for (std::size_t k = 0; k < args.size() && !changed; ++k) changed = !args[k].expr.sameNode(node->args[k].expr);
      if (!changed) return e;
    }
    return Expr::DeBruijn::mkAppMerged(e.provenance(), fun, std::move(args));
  }
};

// The policy for an update without effects: its result for a node depends
// on the node alone.
template <class Var, class B1, class B2>
struct SharingBuiltinUpdatePolicy : BuiltinUpdatePolicy<Var, B1, B2> {
  static constexpr bool shareResults = true;
  // A builtin node held more than once gives one result node too: the
  // element type that every number of a long literal is given once checked
  // is one node, and stays one.
  static constexpr bool shareBuiltins = true;
};

} // namespace detail

template <class Var, class B1, class B2>
Syntax::Expr<Var, B2> BuiltinConversionFamily<Var, B1, B2>::traverseBuiltinsWithImpl(const BuiltinUpdate<Var, B1, B2>& f, const Syntax::Expr<Var, B1>& root) {
  detail::BuiltinUpdatePolicy<Var, B1, B2> policy{f};
  return Syntax::Rewrite::rewrite<Var, B2>(root, Syntax::Rewrite::NoCtx{}, policy);
}

template <class Var, class B1, class B2>
Syntax::Expr<Var, B2> BuiltinConversionFamily<Var, B1, B2>::mapBuiltinsWithImpl(const BuiltinUpdate<Var, B1, B2>& f, const Syntax::Expr<Var, B1>& root) {
  detail::SharingBuiltinUpdatePolicy<Var, B1, B2> policy{{f}};
  return Syntax::Rewrite::rewrite<Var, B2>(root, Syntax::Rewrite::NoCtx{}, policy);
}

namespace detail {

// `traverseFreeVarsM` as a rewrite policy: a free variable, or an
// application whose function is one, is replaced by the update; the walk of
// a body under a binder is handed to the binder hook.
template <class Var, class B>
struct FreeVarUpdatePolicy {
  using E = Syntax::Expr<Var, B>;
  using Step = Syntax::Rewrite::Step<E, E>;
  using NoCtx = Syntax::Rewrite::NoCtx;
  const BinderHook<Var, B>& hook;
  const FreeVarUpdate<Var, B>& update;
  const FreeVarTraversal<Var, B>& traverse;

  Binder<Var, B> rebinder(const Binder<Var, B>& b, E type) const {
    return Binder<Var, B>{b.provenance, b.displayForm, b.visibility, b.relevance, std::move(type)};
  }
  Step pre(const E& e, NoCtx) const {
    switch (e.kind()) {
    case Syntax::ExprKind::FreeVar:
      return Step::done(update(traverse, e.provenance(), e.provenance(), e.asFreeVar()->identifier, {}));
    case Syntax::ExprKind::App: {
      const auto* app = e.asApp();
      if (const auto* head = app->fun.asFreeVar())
        return Step::done(update(traverse, e.provenance(), app->fun.provenance(), head->identifier, app->args));
      return Step::descend();
    }
    case Syntax::ExprKind::Pi:
    case Syntax::ExprKind::Lam: {
      const bool pi = e.kind() == Syntax::ExprKind::Pi;
      const Binder<Var, B>& binder = pi ? e.asPi()->binder : e.asLam()->binder;
      const E& body = pi ? e.asPi()->body : e.asLam()->body;
      Binder<Var, B> b = rebinder(binder, traverse(binder.type));
      E newBody = hook(b, [&]() { return traverse(body); });
      if (b.type.sameNode(binder.type) && newBody.sameNode(body)) return Step::done(e);
      return Step::done(pi ? E::Pi(e.provenance(), std::move(b), std::move(newBody))
                           : E::Lam(e.provenance(), std::move(b), std::move(newBody)));
    }
    case Syntax::ExprKind::Let: {
      const auto* let = e.asLet();
      E bound = traverse(let->bound);
      Binder<Var, B> b = rebinder(let->binder, traverse(let->binder.type));
      E newBody = hook(b, [&]() { return traverse(let->body); });
      if (bound.sameNode(let->bound) && b.type.sameNode(let->binder.type) && newBody.sameNode(let->body))
        return Step::done(e);
      return Step::done(E::Let(e.provenance(), std::move(bound), std::move(b), std::move(newBody)));
    }
    default: return Step::descend();
    }
  }
  E app(const E& e, E fun, std::vector<Arg<Var, B>> args, NoCtx) const {
    const auto* node = e.asApp();
    bool changed = !fun.sameNode(node->fun);
    for (std::size_t k = 0; k < args.size() && !changed; ++k) changed = !args[k].expr.sameNode(node->args[k].expr);
    return changed ? Expr::DeBruijn::mkAppMerged(e.provenance(), fun, std::move(args)) : e;
  }
};

} // namespace detail

// Applications are walked by the engine's work stack; the parts of a binding
// node are walked by nested calls (the body inside the hook).
template <class Var, class B>
Syntax::Expr<Var, B> TraversalsFamily<Var, B>::traverseFreeVarsMImpl(const BinderHook<Var, B>& hook, const FreeVarUpdate<Var, B>& update,
                                       const Syntax::Expr<Var, B>& root) {
  const FreeVarTraversal<Var, B> traverse = [&](const Syntax::Expr<Var, B>& e) {
    return traverseFreeVarsM(hook, update, e);
  };
  detail::FreeVarUpdatePolicy<Var, B> policy{hook, update, traverse};
  return Syntax::Rewrite::rewrite<Var, B>(root, Syntax::Rewrite::NoCtx{}, policy);
}

template <class Var, class B>
std::set<Identifier> TraversalsFamily<Var, B>::freeVarsInImpl(const Syntax::Expr<Var, B>& root) {
  std::set<Identifier> out;
  Syntax::Rewrite::forEachSubterm(root, [&](const Syntax::Expr<Var, B>& e) {
    if (const auto* v = e.asFreeVar()) out.insert(v->identifier);
    return e.hasFreeVars();
  });
  return out;
}

} // namespace Torvane::Compile::Prelude

// Instantiates the traversals for one builtin set (rewrites within the set,
// over indices and over names); use once, in one .cpp, at namespace scope.
#define TORVANE_INSTANTIATE_COMPILE_TRAVERSALS(BUILTIN)                                                            \
  template struct Torvane::Compile::Prelude::TraversalsFamily<Torvane::Expr::DeBruijn::Ix, BUILTIN>;               \
  template struct Torvane::Compile::Prelude::BuiltinConversionFamily<Torvane::Expr::DeBruijn::Ix, BUILTIN, BUILTIN>; \
  template struct Torvane::Compile::Prelude::TraversalsFamily<Torvane::Syntax::Name, BUILTIN>;                     \
  template struct Torvane::Compile::Prelude::BuiltinConversionFamily<Torvane::Syntax::Name, BUILTIN, BUILTIN>;

// The standard builtins' instances are compiled once, in Expr/BuiltinInterface.cpp;
// every other file that includes this one links against them instead of
// compiling the members it uses again.
extern template struct Torvane::Compile::Prelude::TraversalsFamily<Torvane::Expr::DeBruijn::Ix, Torvane::Syntax::Builtin>;
extern template struct Torvane::Compile::Prelude::BuiltinConversionFamily<Torvane::Expr::DeBruijn::Ix, Torvane::Syntax::Builtin, Torvane::Syntax::Builtin>;
extern template struct Torvane::Compile::Prelude::TraversalsFamily<Torvane::Syntax::Name, Torvane::Syntax::Builtin>;
extern template struct Torvane::Compile::Prelude::BuiltinConversionFamily<Torvane::Syntax::Name, Torvane::Syntax::Builtin, Torvane::Syntax::Builtin>;
