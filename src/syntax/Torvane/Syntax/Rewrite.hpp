#pragma once
// The one rewrite engine over expressions. Every pass that rebuilds an
// expression (builtin conversion, scope checking, descoping, de Bruijn
// substitution, meta-solution substitution, irrelevance removal, ...) is a
// policy over `rewrite`; the engine owns the traversal order, the work
// stacks (100,000-deep nests never deepen the C++ stack) and the sharing of
// nodes whose children did not change.
//
// A policy is a plain object; every hook is optional and found by its name
// (a hook that is absent has the default written beside it). With `E` the
// input expression type, `E2` the output type, `Bd` the input binder type:
//
//   Step<E, E2> pre(const E& e, const Ctx& ctx)
//       called first at every node: `Step::descend()` walks it as usual,
//       `Step::done(r)` makes r its result without walking below it (an
//       early exit, e.g. for a closed term), `Step::instead(e2)` walks e2 in
//       its place (the engine holds e2 while its children are walked).
//       Default: descend.
//   Ctx under(const Ctx& ctx, const Bd& binder)
//       the context of a binder's body (Pi, Lam, Let). Default: ctx.
//   void beforeBinder(const Bd& binder)
//       runs when the walk reaches a binder, before its type is walked.
//   void enter(const E& node, const Bd& binder, bool dropped), void exit()
//       run just before and just after a binder's body is walked (for a
//       policy that keeps its own scope; `under` suits persistent contexts).
//   bool dropBinder(const E& node, const Bd& binder)
//       for Pi and Lam: true replaces the node by its body alone (its binder
//       type is not walked; `enter` is told it was dropped). Default: false.
//   bool visitArg(const Arg& a)
//       false drops the argument from the rebuilt application (it is not
//       walked). Default: true.
//   bool visitFun(const E& app)
//       false leaves an application's function unwalked; `app` then gets a
//       null function to fill in itself. Default: true.
//   E2 universe/builtin/boundVar/freeVar/hole/meta(const E& e, const Ctx& ctx)
//       the replacement of a leaf. Default: the same leaf (moved to the
//       output types; a policy that changes the variable type must give
//       `boundVar`).
//   E2 app(const E& e, E2 fun, std::vector<Arg2> args, const Ctx& ctx)
//       the rebuilt application (the i-th argument is the i-th walked one,
//       keeping its provenance, visibility and relevance). Default: e itself
//       when nothing changed, else `E2::App`.
//   Bd2 binder(const Bd& b, E2 type)
//       the rebuilt binder. Default: every field kept but the type.
//   E2 pi(const E& e, Bd2 b, E2 body, const Ctx& ctx), lam(...) likewise,
//   E2 let(const E& e, E2 bound, Bd2 b, E2 body, const Ctx& ctx)
//       the rebuilt binding node. Default: e itself when nothing changed,
//       else a new node with e's provenance.
//
//   static constexpr bool shareResults = true;
//   std::int64_t shareKey(const Ctx& ctx)
//       a policy whose result for a node depends only on the node and on
//       shareKey(ctx) (default key: 0), and whose hooks have no effect the
//       walk relies on, may declare `shareResults`: a node held more than
//       once (a subterm shared within the walked term) is then walked once
//       per key, and every further occurrence gets the same result node.
//       Terms built by substitution share a substituted value between its
//       occurrences; without this, nested substitutions (a chain of `let`s)
//       would be walked, and rebuilt, as trees of exponential size.
//   static constexpr bool shareBuiltins = true;
//       with `shareResults`: a builtin leaf held more than once is rewritten
//       once too (leaves are otherwise redone at each occurrence, which is
//       cheap), for a policy that builds a new node for each builtin: the
//       element type every number of a long literal holds stays one node.
//   SharedResults<E, E2>& sharedResults()
//       such a policy may keep the results of shared nodes in a table of
//       its own, which each walk with it reads and adds to: a walk then
//       meets the nodes an earlier one rewrote as done (the policy's result
//       for a node must be the same in all those walks). Default: a table
//       per walk.
//
// Order: an application's function, then its arguments left to right; a
// binder's type, then the body (a Let's bound expression first). The
// context given to the hooks of a node is the one the node was reached in.
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Torvane/Prelude/NodeKey.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Syntax::Rewrite {

// The context of a walk that needs none.
struct NoCtx {};

// What `pre` decides for a node.
template <class E, class E2>
struct Step {
  enum class Kind : std::uint8_t { Descend, Done, Instead };
  Kind kind = Kind::Descend;
  E2 result;  // for Done
  E other;    // for Instead

  static Step descend() { return Step{}; }
  static Step done(E2 r) { return Step{Kind::Done, std::move(r), E{}}; }
  static Step instead(E e) { return Step{Kind::Instead, E2{}, std::move(e)}; }
};

// A leaf node moved to other variable and builtin types (itself when they
// are the same). A bound variable moves only when the variable type does not
// change; a builtin only when the builtin set does not change.
template <class Var2, class B2, class Var, class B>
Expr<Var2, B2> moveLeaf(const Expr<Var, B>& e) {
  using E2 = Expr<Var2, B2>;
  if constexpr (std::is_same_v<Var, Var2> && std::is_same_v<B, B2>) {
    return e;
  } else {
    switch (e.kind()) {
    case ExprKind::Universe: return E2::Universe(e.provenance(), e.asUniverse()->level);
    case ExprKind::FreeVar: return E2::FreeVar(e.provenance(), e.asFreeVar()->identifier);
    case ExprKind::Hole: return E2::Hole(e.provenance(), e.asHole()->name);
    case ExprKind::Meta: return E2::Meta(e.provenance(), e.asMeta()->meta);
    case ExprKind::BoundVar:
      if constexpr (std::is_same_v<Var, Var2>) return E2::BoundVar(e.provenance(), e.asBoundVar()->var);
      break;
    case ExprKind::Builtin:
      if constexpr (std::is_same_v<B, B2>) return E2::Builtin(e.provenance(), e.asBuiltin()->builtin);
      break;
    default: break;
    }
    Syntax::developerError(std::string("rewrite: a leaf that cannot change type was met without a policy for it"));
  }
}

// Whether a rebuilt child is the original one (never, across types).
template <class E2, class E>
bool sameChild(const E2& rebuilt, const E& original) noexcept {
  if constexpr (std::is_same_v<E, E2>) return rebuilt.sameNode(original);
  else return false;
}

namespace detail {
// Hook detection. Each names one optional member of a policy.
template <class P, class E, class C>
concept HasPre = requires(P& p, const E& e, const C& c) { p.pre(e, c); };
template <class P, class C, class Bd>
concept HasUnder = requires(P& p, const C& c, const Bd& b) { p.under(c, b); };
template <class P, class Bd>
concept HasBeforeBinder = requires(P& p, const Bd& b) { p.beforeBinder(b); };
template <class P, class E, class Bd>
concept HasEnter = requires(P& p, const E& e, const Bd& b) {
  p.enter(e, b, true);
  p.exit();
};
template <class P, class E, class Bd>
concept HasDropBinder = requires(P& p, const E& e, const Bd& b) { p.dropBinder(e, b); };
template <class P, class A>
concept HasVisitArg = requires(P& p, const A& a) { p.visitArg(a); };
template <class P, class E>
concept HasVisitFun = requires(P& p, const E& e) { p.visitFun(e); };
template <class P, class E, class C>
concept HasUniverse = requires(P& p, const E& e, const C& c) { p.universe(e, c); };
template <class P, class E, class C>
concept HasBuiltin = requires(P& p, const E& e, const C& c) { p.builtin(e, c); };
template <class P, class E, class C>
concept HasBoundVar = requires(P& p, const E& e, const C& c) { p.boundVar(e, c); };
template <class P, class E, class C>
concept HasFreeVar = requires(P& p, const E& e, const C& c) { p.freeVar(e, c); };
template <class P, class E, class C>
concept HasHole = requires(P& p, const E& e, const C& c) { p.hole(e, c); };
template <class P, class E, class C>
concept HasMeta = requires(P& p, const E& e, const C& c) { p.meta(e, c); };
template <class P, class E, class E2, class C>
concept HasApp = requires(P& p, const E& e, E2 f, std::vector<GenericArg<E2>> as, const C& c) {
  { p.app(e, std::move(f), std::move(as), c) } -> std::convertible_to<E2>;
};
template <class P, class Bd, class E2>
concept HasBinder = requires(P& p, const Bd& b, E2 t) { p.binder(b, std::move(t)); };
template <class P, class E, class E2, class C>
concept HasPi = requires(P& p, const E& e, GenericBinder<E2> b, E2 body, const C& c) {
  p.pi(e, std::move(b), std::move(body), c);
};
template <class P, class E, class E2, class C>
concept HasLam = requires(P& p, const E& e, GenericBinder<E2> b, E2 body, const C& c) {
  p.lam(e, std::move(b), std::move(body), c);
};
template <class P, class E, class E2, class C>
concept HasLet = requires(P& p, const E& e, E2 bound, GenericBinder<E2> b, E2 body, const C& c) {
  p.let(e, std::move(bound), std::move(b), std::move(body), c);
};
template <class P>
concept SharesResults = requires { requires P::shareResults; };
template <class P>
concept SharesBuiltins = requires { requires P::shareBuiltins; };
template <class P, class C>
concept HasShareKey = requires(P& p, const C& c) {
  { p.shareKey(c) } -> std::convertible_to<std::int64_t>;
};

} // namespace detail

// The results of shared nodes, by node and key. Each entry holds its node,
// so the address cannot be reused by another node while the entry exists.
template <class E, class E2>
class SharedResults {
public:
  const E2* find(const E& e, std::int64_t key) const {
    auto it = map_.find(Key{e.node(), key});
    return it == map_.end() ? nullptr : &it->second.result;
  }
  void remember(const E& e, std::int64_t key, const E2& result) { map_.emplace(Key{e.node(), key}, Entry{e, result}); }

private:
  using Key = Torvane::Prelude::NodeKey<std::int64_t>;
  struct Entry {
    E node;
    E2 result;
  };
  std::unordered_map<Key, Entry, Key::Hash> map_;
};

namespace detail {
struct NoTable {};
template <class P, class E, class E2>
concept HasSharedResults = requires(P& p) {
  { p.sharedResults() } -> std::same_as<SharedResults<E, E2>&>;
};
} // namespace detail

// Rebuilds `root` (over Var and B) into an expression over Var2 and B2 under
// `policy` (see the top of this file), starting in `rootCtx`.
template <class Var2, class B2, class Var, class B, class Ctx, class Policy>
Expr<Var2, B2> rewrite(const Expr<Var, B>& root, const Ctx& rootCtx, Policy& policy) {
  using E = Expr<Var, B>;
  using E2 = Expr<Var2, B2>;
  using Bd = GenericBinder<E>;
  using Bd2 = GenericBinder<E2>;
  using A = GenericArg<E>;
  using A2 = GenericArg<E2>;
  static_assert(!detail::HasDropBinder<Policy, E, Bd> || detail::HasEnter<Policy, E, Bd>,
                "a policy that drops binders keeps its own scope (enter/exit)");
  enum class Op : std::uint8_t { Visit, App, Pi, Lam, Let, BeforeBinder, Enter, EnterDropped, Exit, Remember };
  struct Task {
    Op op;
    const E* expr;  // into `root`, or into `owner`'s subterms
    Ctx ctx;
    E owner;  // holds a node that `pre` put in place of another
  };

  auto under = [&](const Ctx& c, const Bd& b) -> Ctx {
    if constexpr (detail::HasUnder<Policy, Ctx, Bd>) return policy.under(c, b);
    else return c;
  };
  auto rebinder = [&](const Bd& b, E2 type) -> Bd2 {
    if constexpr (detail::HasBinder<Policy, Bd, E2>) return policy.binder(b, std::move(type));
    else return Bd2{b.provenance, b.displayForm, b.visibility, b.relevance, std::move(type)};
  };
  auto leaf = [&](const E& e, const Ctx& c) -> E2 {
    switch (e.kind()) {
    case ExprKind::Universe:
      if constexpr (detail::HasUniverse<Policy, E, Ctx>) return policy.universe(e, c);
      break;
    case ExprKind::Builtin:
      if constexpr (detail::HasBuiltin<Policy, E, Ctx>) return policy.builtin(e, c);
      break;
    case ExprKind::BoundVar:
      if constexpr (detail::HasBoundVar<Policy, E, Ctx>) return policy.boundVar(e, c);
      break;
    case ExprKind::FreeVar:
      if constexpr (detail::HasFreeVar<Policy, E, Ctx>) return policy.freeVar(e, c);
      break;
    case ExprKind::Hole:
      if constexpr (detail::HasHole<Policy, E, Ctx>) return policy.hole(e, c);
      break;
    case ExprKind::Meta:
      if constexpr (detail::HasMeta<Policy, E, Ctx>) return policy.meta(e, c);
      break;
    default: break;
    }
    return moveLeaf<Var2, B2>(e);
  };

  std::vector<Task> tasks;
  std::vector<E2> results;
  // Pushes the steps of a binder's body, in reverse: enter, body, exit. A
  // node held by the walk (`holder`) rides on the enter and exit steps, so
  // it outlives the walk of its body even when the node itself is dropped.
  auto pushBody = [&](const E* node, const Bd& b, const E& body, const Ctx& c, bool dropped, const E& holder) {
    if constexpr (detail::HasEnter<Policy, E, Bd>) tasks.push_back(Task{Op::Exit, node, c, holder});
    tasks.push_back(Task{Op::Visit, &body, under(c, b), E{}});
    if constexpr (detail::HasEnter<Policy, E, Bd>)
      tasks.push_back(Task{dropped ? Op::EnterDropped : Op::Enter, node, c, holder});
    (void)dropped;
  };
  auto pushBinderType = [&](const E* node, const Bd& b, const Ctx& c, const E& holder) {
    tasks.push_back(Task{Op::Visit, &b.type, c, E{}});
    if constexpr (detail::HasBeforeBinder<Policy, Bd>) tasks.push_back(Task{Op::BeforeBinder, node, c, holder});
  };
  auto binderOf = [](const E& e) -> const Bd& {
    return e.kind() == ExprKind::Pi ? e.asPi()->binder : e.kind() == ExprKind::Lam ? e.asLam()->binder : e.asLet()->binder;
  };

  (void)binderOf;
  constexpr bool sharing = detail::SharesResults<Policy>;
  constexpr bool ownTable = !detail::HasSharedResults<Policy, E, E2>;
  std::conditional_t<ownTable, SharedResults<E, E2>, detail::NoTable> ownResults;
  SharedResults<E, E2>& sharedResults = [&]() -> SharedResults<E, E2>& {
    if constexpr (ownTable) return ownResults;
    else return policy.sharedResults();
  }();
  auto shareKey = [&](const Ctx& c) -> std::int64_t {
    if constexpr (detail::HasShareKey<Policy, Ctx>) return policy.shareKey(c);
    else return 0;
  };
  (void)shareKey;
  tasks.push_back(Task{Op::Visit, &root, rootCtx, E{}});
  while (!tasks.empty()) {
    Task task = std::move(tasks.back());
    tasks.pop_back();
    // A node held by the task itself (put in place by `pre`) is kept alive
    // by the task that rebuilds it, which runs after all its children.
    const E* node = task.owner.isNull() || task.op != Op::Visit ? task.expr : &task.owner;
    switch (task.op) {
    case Op::Visit: {
      // Leaves are cheap to redo (builtins too, unless the policy shares
      // them); an inner node held elsewhere too may be met again.
      bool remember = false;
      if constexpr (sharing) {
        const ExprKind k = node->kind();
        bool inner = k == ExprKind::App || k == ExprKind::Pi || k == ExprKind::Lam || k == ExprKind::Let;
        if constexpr (detail::SharesBuiltins<Policy>) inner = inner || k == ExprKind::Builtin;
        if (inner && node->isShared()) {
          if (const E2* before = sharedResults.find(*node, shareKey(task.ctx))) {
            results.push_back(*before);
            break;
          }
          remember = true;
        }
      }
      if constexpr (detail::HasPre<Policy, E, Ctx>) {
        Step<E, E2> step = policy.pre(*node, task.ctx);
        if (step.kind == Step<E, E2>::Kind::Done) {
          // An early exit is as cheap the next time: nothing to remember.
          results.push_back(std::move(step.result));
          break;
        }
        if (remember) tasks.push_back(Task{Op::Remember, nullptr, task.ctx, *node});
        remember = false;
        if (step.kind == Step<E, E2>::Kind::Instead) {
          tasks.push_back(Task{Op::Visit, nullptr, std::move(task.ctx), std::move(step.other)});
          break;
        }
      }
      if (remember) tasks.push_back(Task{Op::Remember, nullptr, task.ctx, *node});
      // The rebuilding task holds the node when the walk owns it.
      E holder = std::move(task.owner);
      const E& e = holder.isNull() ? *node : holder;
      const E* self = holder.isNull() ? node : nullptr;
      auto post = [&](Op op) { tasks.push_back(Task{op, self, task.ctx, holder}); };
      switch (e.kind()) {
      case ExprKind::App: {
        const auto* app = e.asApp();
        post(Op::App);
        for (auto it = app->args.rbegin(); it != app->args.rend(); ++it) {
          if constexpr (detail::HasVisitArg<Policy, A>)
            if (!policy.visitArg(*it)) continue;
          tasks.push_back(Task{Op::Visit, &it->expr, task.ctx, E{}});
        }
        bool visitFun = true;
        if constexpr (detail::HasVisitFun<Policy, E>) visitFun = policy.visitFun(e);
        if (visitFun) tasks.push_back(Task{Op::Visit, &app->fun, task.ctx, E{}});
        break;
      }
      case ExprKind::Pi:
      case ExprKind::Lam: {
        const bool pi = e.kind() == ExprKind::Pi;
        const Bd& binder = pi ? e.asPi()->binder : e.asLam()->binder;
        const E& body = pi ? e.asPi()->body : e.asLam()->body;
        bool dropped = false;
        if constexpr (detail::HasDropBinder<Policy, E, Bd>) dropped = policy.dropBinder(e, binder);
        if (dropped) {
          // The body's result stands for the node.
          pushBody(self, binder, body, task.ctx, true, holder);
          break;
        }
        post(pi ? Op::Pi : Op::Lam);
        pushBody(self, binder, body, task.ctx, false, holder);
        pushBinderType(self, binder, task.ctx, holder);
        break;
      }
      case ExprKind::Let: {
        const auto* let = e.asLet();
        post(Op::Let);
        pushBody(self, let->binder, let->body, task.ctx, false, holder);
        pushBinderType(self, let->binder, task.ctx, holder);
        tasks.push_back(Task{Op::Visit, &let->bound, task.ctx, E{}});
        break;
      }
      default: results.push_back(leaf(e, task.ctx)); break;
      }
      break;
    }

    case Op::Enter:
    case Op::EnterDropped:
      if constexpr (detail::HasEnter<Policy, E, Bd>) {
        const E& e = node ? *node : task.owner;
        policy.enter(e, binderOf(e), task.op == Op::EnterDropped);
      }
      break;

    case Op::BeforeBinder:
      if constexpr (detail::HasBeforeBinder<Policy, Bd>) policy.beforeBinder(binderOf(node ? *node : task.owner));
      break;

    case Op::Exit:
      if constexpr (detail::HasEnter<Policy, E, Bd>) policy.exit();
      break;

    case Op::Remember:
      if constexpr (sharing) sharedResults.remember(task.owner, shareKey(task.ctx), results.back());
      break;

    case Op::App: {
      const E& e = node ? *node : task.owner;
      const auto* app = e.asApp();
      bool visitFun = true;
      if constexpr (detail::HasVisitFun<Policy, E>) visitFun = policy.visitFun(e);
      std::size_t n = app->args.size();
      if constexpr (detail::HasVisitArg<Policy, A>) {
        n = 0;
        for (const A& a : app->args)
          if (policy.visitArg(a)) ++n;
      }
      const std::size_t base = results.size() - n - (visitFun ? 1 : 0);
      std::vector<A2> args;
      args.reserve(n);
      bool changed = !visitFun || n != app->args.size();
      std::size_t k = base + (visitFun ? 1 : 0);
      for (const A& a : app->args) {
        if constexpr (detail::HasVisitArg<Policy, A>)
          if (!policy.visitArg(a)) continue;
        changed = changed || !sameChild(results[k], a.expr);
        args.push_back(A2{a.provenance, a.visibility, a.relevance, std::move(results[k])});
        ++k;
      }
      E2 fun;
      if (visitFun) {
        changed = changed || !sameChild(results[base], app->fun);
        fun = std::move(results[base]);
      }
      results.resize(base);
      if constexpr (detail::HasApp<Policy, E, E2, Ctx>) {
        results.push_back(policy.app(e, std::move(fun), std::move(args), task.ctx));
      } else if constexpr (std::is_same_v<E, E2>) {
        results.push_back(changed ? E2::App(e.provenance(), std::move(fun), std::move(args)) : e);
      } else {
        results.push_back(E2::App(e.provenance(), std::move(fun), std::move(args)));
      }
      break;
    }

    case Op::Pi:
    case Op::Lam: {
      const E& e = node ? *node : task.owner;
      const bool pi = task.op == Op::Pi;
      const Bd& binder = pi ? e.asPi()->binder : e.asLam()->binder;
      const E& body = pi ? e.asPi()->body : e.asLam()->body;
      const std::size_t base = results.size() - 2;
      const bool same = sameChild(results[base], binder.type) && sameChild(results[base + 1], body);
      Bd2 b = rebinder(binder, std::move(results[base]));
      E2 newBody = std::move(results[base + 1]);
      results.resize(base);
      if (pi) {
        if constexpr (detail::HasPi<Policy, E, E2, Ctx>) {
          results.push_back(policy.pi(e, std::move(b), std::move(newBody), task.ctx));
          break;
        }
      } else {
        if constexpr (detail::HasLam<Policy, E, E2, Ctx>) {
          results.push_back(policy.lam(e, std::move(b), std::move(newBody), task.ctx));
          break;
        }
      }
      if constexpr (std::is_same_v<E, E2> && !detail::HasBinder<Policy, Bd, E2>) {
        if (same) {
          results.push_back(e);
          break;
        }
      }
      results.push_back(pi ? E2::Pi(e.provenance(), std::move(b), std::move(newBody))
                           : E2::Lam(e.provenance(), std::move(b), std::move(newBody)));
      break;
    }

    case Op::Let: {
      const E& e = node ? *node : task.owner;
      const auto* let = e.asLet();
      const std::size_t base = results.size() - 3;
      const bool same = sameChild(results[base], let->bound) && sameChild(results[base + 1], let->binder.type) &&
                        sameChild(results[base + 2], let->body);
      E2 bound = std::move(results[base]);
      Bd2 b = rebinder(let->binder, std::move(results[base + 1]));
      E2 body = std::move(results[base + 2]);
      results.resize(base);
      if constexpr (detail::HasLet<Policy, E, E2, Ctx>) {
        results.push_back(policy.let(e, std::move(bound), std::move(b), std::move(body), task.ctx));
        break;
      } else {
        if constexpr (std::is_same_v<E, E2> && !detail::HasBinder<Policy, Bd, E2>) {
          if (same) {
            results.push_back(e);
            break;
          }
        }
        (void)same;
        results.push_back(E2::Let(e.provenance(), std::move(bound), std::move(b), std::move(body)));
      }
      break;
    }
    }
  }
  return std::move(results.back());
}

// Visits every subterm of `root` once, in pre-order and field order (an
// application's function, then its arguments; a binder's type, then the
// body; a Let's bound expression first). `f(const Expr&)` returns whether to
// walk below the node (false skips its subterms: an early exit for a closed
// or meta-free term). A work stack, so 100,000-deep nests are safe.
template <class Var, class B, class F>
void forEachSubterm(const Expr<Var, B>& root, F&& f) {
  using E = Expr<Var, B>;
  std::vector<const E*> work{&root};  // the next subterm on top
  while (!work.empty()) {
    const E& e = *work.back();
    work.pop_back();
    if (!f(e)) continue;
    switch (e.kind()) {
    case ExprKind::App: {
      const auto& args = e.asApp()->args;
      for (auto it = args.rbegin(); it != args.rend(); ++it) work.push_back(&it->expr);
      work.push_back(&e.asApp()->fun);
      break;
    }
    case ExprKind::Pi:
      work.push_back(&e.asPi()->body);
      work.push_back(&e.asPi()->binder.type);
      break;
    case ExprKind::Lam:
      work.push_back(&e.asLam()->body);
      work.push_back(&e.asLam()->binder.type);
      break;
    case ExprKind::Let:
      work.push_back(&e.asLet()->body);
      work.push_back(&e.asLet()->binder.type);
      work.push_back(&e.asLet()->bound);
      break;
    default: break;
    }
  }
}

// `forEachSubterm` that walks below a node held more than once (a subterm
// shared within `root`) only the first time it is met. Terms built by substitution
// share a substituted value between its occurrences; a collecting walk
// (metas, free variables) that met every occurrence would cost time
// exponential in the nesting of such substitutions. Not for walks that
// count occurrences.
template <class Var, class B, class F>
void forEachDistinctSubterm(const Expr<Var, B>& root, F&& f) {
  std::unordered_set<const void*> seen;
  forEachSubterm(root, [&](const Expr<Var, B>& e) {
    // `f` sees every occurrence (so a cheap test, such as "has metas", cuts
    // the walk before the set is consulted); what is below a shared node is
    // walked once.
    if (!f(e)) return false;
    return !e.isShared() || seen.insert(e.node()).second;
  });
}

} // namespace Torvane::Syntax::Rewrite
