#pragma once
// The one traversal engine over values. Every walk that looks through a
// value (which metas it mentions, whether it holds a conditional, ...) is a
// policy over `fold`, and every walk that rebuilds one (pruning, forcing,
// solving metas inside it) is a policy over `rewrite`. The engine owns the
// traversal order, the work stacks (100,000-deep values, long list values,
// never deepen the C++ stack) and what is done at a node held more than
// once. It is the values' counterpart of Syntax/Rewrite.hpp.
//
// A policy is a plain object; every hook is optional and found by its name
// (a hook that is absent has the default written beside it). `V` is
// `Value<B>`, `Bd` is `VBinder<B>`, `Ctx` the context type the walk was
// started with (`NoCtx` when the walk needs none).
//
// Children, in order: a function type's binder type, then its body (under
// the binder); a closure's binder type, then its environment's values,
// innermost first (a closure's body is an expression: the engine hands it
// to `closureBody`); a head's spine, first argument first. Universes have
// none.
//
// fold(root, ctx, policy), a walk that builds nothing:
//   Go pre(const V& v, const Ctx& ctx)
//       called at every node met: `Go::Descend` walks its children,
//       `Go::Skip` leaves them (an early exit, e.g. when `v.facts()` shows
//       the subtree cannot hold what is looked for), `Go::Stop` ends the
//       whole walk (`fold` then returns false). Default: descend.
//   void post(const V& v, const Ctx& ctx)
//       called once every node below v was walked (not after a stop).
//   void closureBody(const VLamNode<B>& lam, const Ctx& ctx)
//       called when the walk descends into a closure, for its body.
//   static constexpr bool walkClosureEnv = false;
//       leaves closures' binder types and environments unwalked.
//   static constexpr bool visitSharedOnce = true;
//       below a node held more than once the walk goes only the first time
//       it is met (`pre` still sees every occurrence). Values built by
//       evaluation share a substituted value between its occurrences, and a
//       walk that met every occurrence would cost time exponential in the
//       nesting of such substitutions. For walks that collect (metas,
//       variables) and whose answer below a node does not depend on the
//       context, not for walks that count occurrences.
//
// rewrite(root, ctx, policy), a walk that gives a value back:
//   Step<B> pre(const V& v, const Ctx& ctx)
//       called first at every node met: `Step::descend()` rewrites its
//       children, `Step::done(r)` makes r its result without walking below
//       it, `Step::instead(w)` walks w in its place (the engine holds w).
//       Default: descend. Universes have no children, and closures none
//       unless the policy declares `rewriteClosures`: they are their own
//       result unless `pre` gives another.
//   V rebuild(const V& v, std::vector<V> children, const Ctx& ctx)
//       the result of a function type or head one of whose children
//       changed (the children's results, in the order above). Default: a
//       node of the same kind, head and binder with the new children. A
//       node none of whose children changed is its own result (unchanged
//       subtrees keep their nodes).
//   static constexpr bool rewriteClosures = true;
//       walks a closure's binder type and environment as its children,
//       and asks `closureBody` for its body:
//   E closureBody(const VLamNode<B>& lam, const Ctx& ctx)
//       the body of the closure's result (an expression: the policy
//       rewrites it with the expression engine). Default: the same body.
//       A closure whose binder type, environment values or body changed is
//       rebuilt by the engine, with the same binder otherwise.
//   static constexpr bool shareResults = true;
//       a policy whose result for a node depends only on the node (so
//       `pre` gives every occurrence of a node the same answer, as a step
//       that solves a meta at the first occurrence and follows the solution
//       at the next ones does) may declare this: a node held more than once
//       is then rewritten once and every further occurrence gets the same
//       result node.
//   SharedResults<B>& sharedResults()
//       such a policy may keep those results in a table of its own, which
//       each rewrite with it reads and adds to (a root is met once in its
//       walk, so the policy adds a root's result itself when it wants it
//       kept): a walk then meets the nodes an earlier one rewrote as done
//       (the policy's result for a node must be the same in all those
//       walks). Default: a table per walk.
//
// Both: Ctx under(const Ctx& ctx, const Bd& binder), the context of a
// function type's body. Default: ctx.
#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Torvane/Expr/Normalised.hpp"

namespace Torvane::Expr::Normalised::ValueWalk {

// The context of a walk that needs none.
struct NoCtx {};

// The results of a rewrite's shared nodes, by node. Each entry holds its
// node, so the address cannot be reused by another node while the entry
// exists.
template <class B>
using SharedResults = std::unordered_map<const void*, std::pair<Value<B>, Value<B>>>;

// What a fold's `pre` decides for a node.
enum class Go : std::uint8_t { Descend, Skip, Stop };

// What a rewrite's `pre` decides for a node.
template <class B>
struct Step {
  enum class Kind : std::uint8_t { Descend, Done, Instead };
  Kind kind = Kind::Descend;
  Value<B> value;  // the result (Done) or the node walked instead (Instead)

  static Step descend() { return Step{}; }
  static Step done(Value<B> r) { return Step{Kind::Done, std::move(r)}; }
  static Step instead(Value<B> v) { return Step{Kind::Instead, std::move(v)}; }
};

namespace detail {
template <class P, class V, class C>
concept HasFoldPre = requires(P& p, const V& v, const C& c) {
  { p.pre(v, c) } -> std::convertible_to<Go>;
};
template <class P, class V, class C>
concept HasPost = requires(P& p, const V& v, const C& c) { p.post(v, c); };
template <class P, class N, class C>
concept HasClosureBody = requires(P& p, const N& lam, const C& c) { p.closureBody(lam, c); };
template <class P>
concept SkipsClosureEnv = requires { requires !P::walkClosureEnv; };
template <class P>
concept VisitsSharedOnce = requires { requires P::visitSharedOnce; };
template <class P, class C, class Bd>
concept HasUnder = requires(P& p, const C& c, const Bd& b) { p.under(c, b); };
template <class P, class V, class C, class S>
concept HasRewritePre = requires(P& p, const V& v, const C& c) {
  { p.pre(v, c) } -> std::convertible_to<S>;
};
template <class P, class V, class C>
concept HasRebuild = requires(P& p, const V& v, std::vector<V> kids, const C& c) {
  { p.rebuild(v, std::move(kids), c) } -> std::convertible_to<V>;
};
template <class P>
concept SharesResults = requires { requires P::shareResults; };
struct NoTable {};
template <class P, class B>
concept HasSharedResults = requires(P& p) {
  { p.sharedResults() } -> std::same_as<SharedResults<B>&>;
};
template <class P>
concept RewritesClosures = requires { requires P::rewriteClosures; };
template <class P, class N, class C, class E>
concept HasClosureBodyRewrite = requires(P& p, const N& lam, const C& c) {
  { p.closureBody(lam, c) } -> std::convertible_to<E>;
};

template <class B, class Ctx, class Policy>
Ctx under(Policy& policy, const Ctx& ctx, const VBinder<B>& binder) {
  if constexpr (HasUnder<Policy, Ctx, VBinder<B>>) return policy.under(ctx, binder);
  else {
    (void)policy;
    (void)binder;
    return ctx;
  }
}

// A node held by anything other than the one field the walk reached it by
// (or the one task that owns it) is shared.
template <class B>
bool held(const Value<B>& v) noexcept {
  return v.node()->useCount() > 1;
}
} // namespace detail

// The node with the given children (in the engine's order) in place of its
// own: a function type or a head; other nodes have no children.
template <class B>
Value<B> withChildren(const Value<B>& v, std::vector<Value<B>> kids) {
  if (auto pi = v.asPi()) {
    auto binder = pi->binder;
    binder.type = std::move(kids[0]);
    return Value<B>::VPi(std::move(binder), std::move(kids[1]));
  }
  Spine<B> spine = *v.spine();
  for (std::size_t i = 0; i < spine.size(); ++i) spine[i].expr = std::move(kids[i]);
  switch (v.kind()) {
  case ValueKind::VMeta: return Value<B>::VMeta(v.asMeta()->meta, std::move(spine));
  case ValueKind::VFreeVar: return Value<B>::VFreeVar(v.asFreeVar()->identifier, std::move(spine));
  case ValueKind::VBoundVar: return Value<B>::VBoundVar(v.asBoundVar()->level, std::move(spine));
  default: return Value<B>::VBuiltin(v.asBuiltin()->builtin, std::move(spine));
  }
}

// The closure with the given children (its binder type, then its
// environment's values, innermost first) and body in place of its own.
template <class B>
Value<B> closureWithChildren(const Value<B>& v, std::vector<Value<B>> kids, Expr<Ix, B> body) {
  const auto* lam = v.asLam();
  auto binder = lam->binder;
  binder.type = std::move(kids[0]);
  bool sameEnv = true;
  std::size_t i = 1;
  lam->env.forEach([&](const EnvEntry<B>& e) { sameEnv = sameEnv && kids[i++].sameNode(e.value); });
  Env<B> env = lam->env;
  if (!sameEnv) {
    std::vector<EnvEntry<B>> entries = lam->env.entries();
    for (std::size_t k = 0; k < entries.size(); ++k) entries[k].value = std::move(kids[k + 1]);
    env = Env<B>::fromEntries(entries);
  }
  return Value<B>::VLam(std::move(binder), std::move(env), std::move(body));
}

// Walks `root` under `policy` (see the top of this file), starting in
// `rootCtx`. False when a `pre` stopped the walk.
template <class B, class Ctx, class Policy>
bool fold(const Value<B>& root, const Ctx& rootCtx, Policy& policy) {
  using V = Value<B>;
  struct Task {
    const V* value;  // into `root`: every node below it is held by its parent
    Ctx ctx;
    bool post;
  };
  constexpr bool hasPost = detail::HasPost<Policy, V, Ctx>;
  // The root first: a walk that `pre` ends there (most do, from the
  // facts) allocates nothing.
  if constexpr (detail::HasFoldPre<Policy, V, Ctx>) {
    const Go go = policy.pre(root, rootCtx);
    if (go != Go::Descend) return go == Go::Skip;
  }
  std::vector<Task> tasks{Task{&root, rootCtx, false}};
  std::unordered_set<const void*> seen;
  bool atRoot = true;
  while (!tasks.empty()) {
    Task task = std::move(tasks.back());
    tasks.pop_back();
    const V& v = *task.value;
    if constexpr (hasPost) {
      if (task.post) {
        policy.post(v, task.ctx);
        continue;
      }
    }
    if (!atRoot) {
      if constexpr (detail::HasFoldPre<Policy, V, Ctx>) {
        const Go go = policy.pre(v, task.ctx);
        if (go == Go::Stop) return false;
        if (go == Go::Skip) continue;
      }
    }
    // The root is met once: nothing to remember.
    if constexpr (detail::VisitsSharedOnce<Policy>)
      if (!atRoot && detail::held(v) && !seen.insert(v.node()).second) continue;
    atRoot = false;
    if constexpr (hasPost) tasks.push_back(Task{&v, task.ctx, true});
    switch (v.kind()) {
    case ValueKind::VUniverse: break;
    case ValueKind::VPi: {
      const auto* pi = v.asPi();
      tasks.push_back(Task{&pi->body, detail::under<B>(policy, task.ctx, pi->binder), false});
      tasks.push_back(Task{&pi->binder.type, task.ctx, false});
      break;
    }
    case ValueKind::VLam: {
      const auto* lam = v.asLam();
      if constexpr (detail::HasClosureBody<Policy, VLamNode<B>, Ctx>) policy.closureBody(*lam, task.ctx);
      if constexpr (!detail::SkipsClosureEnv<Policy>) {
        const std::size_t first = tasks.size();
        lam->env.forEach([&](const EnvEntry<B>& e) { tasks.push_back(Task{&e.value, task.ctx, false}); });
        std::reverse(tasks.begin() + static_cast<std::ptrdiff_t>(first), tasks.end());
        tasks.push_back(Task{&lam->binder.type, task.ctx, false});
      }
      break;
    }
    default: {
      const Spine<B>& spine = *v.spine();
      for (auto it = spine.rbegin(); it != spine.rend(); ++it) tasks.push_back(Task{&it->expr, task.ctx, false});
      break;
    }
    }
  }
  return true;
}

template <class B, class Policy>
bool fold(const Value<B>& root, Policy& policy) {
  return fold<B>(root, NoCtx{}, policy);
}

// Rewrites `root` under `policy` (see the top of this file), starting in
// `rootCtx`.
template <class B, class Ctx, class Policy>
Value<B> rewrite(const Value<B>& root, const Ctx& rootCtx, Policy& policy) {
  using V = Value<B>;
  enum class Op : std::uint8_t { Visit, Expand, Build, Remember };
  struct Task {
    Op op;
    const V* value;  // into `root` or into a node a task owns; null when `owner` is the node
    Ctx ctx;
    V owner;  // a node put in place by `instead`, or the node to remember
  };
  constexpr bool sharing = detail::SharesResults<Policy>;
  constexpr bool closures = detail::RewritesClosures<Policy>;
  // Whether the walk has children to rewrite below v.
  auto hasChildren = [](const V& v) {
    if (v.kind() == ValueKind::VPi) return true;
    if (v.kind() == ValueKind::VLam) return closures;
    return v.spine() && !v.spine()->empty();
  };
  constexpr bool ownTable = !detail::HasSharedResults<Policy, B>;
  std::conditional_t<ownTable, SharedResults<B>, detail::NoTable> ownResults;
  SharedResults<B>& sharedResults = [&]() -> SharedResults<B>& {
    if constexpr (ownTable) return ownResults;
    else return policy.sharedResults();
  }();
  // The root first: it is met once (nothing to remember), and a rewrite
  // that ends there (forcing mostly does) allocates nothing.
  Step<B> first;
  if constexpr (detail::HasRewritePre<Policy, V, Ctx, Step<B>>) first = policy.pre(root, rootCtx);
  if (first.kind == Step<B>::Kind::Done) return std::move(first.value);
  if (first.kind == Step<B>::Kind::Descend && !hasChildren(root)) return root;
  std::vector<Task> tasks;
  if (first.kind == Step<B>::Kind::Instead) tasks.push_back(Task{Op::Visit, nullptr, rootCtx, std::move(first.value)});
  else tasks.push_back(Task{Op::Expand, &root, rootCtx, V{}});
  std::vector<V> results;
  while (!tasks.empty()) {
    Task task = std::move(tasks.back());
    tasks.pop_back();
    const V& v = task.value ? *task.value : task.owner;
    switch (task.op) {
    case Op::Visit:
    case Op::Expand: {
      // The root, whose `pre` said descend, is expanded at once.
      if (task.op == Op::Visit) {
        bool remember = false;
        if constexpr (sharing) {
          if (detail::held(v)) {
            auto hit = sharedResults.find(v.node());
            if (hit != sharedResults.end()) {
              results.push_back(hit->second.second);
              break;
            }
            remember = true;
          }
        }
        Step<B> step;
        if constexpr (detail::HasRewritePre<Policy, V, Ctx, Step<B>>) step = policy.pre(v, task.ctx);
        if (step.kind == Step<B>::Kind::Done) {
          if (remember) sharedResults.emplace(v.node(), std::pair<V, V>{v, step.value});
          results.push_back(std::move(step.value));
          break;
        }
        if (remember) tasks.push_back(Task{Op::Remember, nullptr, task.ctx, v});
        if (step.kind == Step<B>::Kind::Instead) {
          tasks.push_back(Task{Op::Visit, nullptr, task.ctx, std::move(step.value)});
          break;
        }
      }
      if (v.kind() == ValueKind::VPi) {
        const auto* pi = v.asPi();
        tasks.push_back(Task{Op::Build, task.value, task.ctx, task.owner});
        tasks.push_back(Task{Op::Visit, &pi->body, detail::under<B>(policy, task.ctx, pi->binder), V{}});
        tasks.push_back(Task{Op::Visit, &pi->binder.type, task.ctx, V{}});
      } else if (v.kind() == ValueKind::VLam && closures) {
        const auto* lam = v.asLam();
        tasks.push_back(Task{Op::Build, task.value, task.ctx, task.owner});
        const std::size_t firstEntry = tasks.size();
        lam->env.forEach([&](const EnvEntry<B>& e) { tasks.push_back(Task{Op::Visit, &e.value, task.ctx, V{}}); });
        std::reverse(tasks.begin() + static_cast<std::ptrdiff_t>(firstEntry), tasks.end());
        tasks.push_back(Task{Op::Visit, &lam->binder.type, task.ctx, V{}});
      } else if (hasChildren(v)) {
        const Spine<B>& spine = *v.spine();
        tasks.push_back(Task{Op::Build, task.value, task.ctx, task.owner});
        for (auto it = spine.rbegin(); it != spine.rend(); ++it) tasks.push_back(Task{Op::Visit, &it->expr, task.ctx, V{}});
      } else {
        results.push_back(v);
      }
      break;
    }
    case Op::Build: {
      if constexpr (closures) {
        if (const auto* lam = v.asLam()) {
          const std::size_t base = results.size() - 1 - lam->env.size();
          bool changed = !results[base].sameNode(lam->binder.type);
          std::size_t i = base + 1;
          lam->env.forEach([&](const EnvEntry<B>& e) { changed = changed || !results[i++].sameNode(e.value); });
          Expr<Ix, B> body = lam->body;
          if constexpr (detail::HasClosureBodyRewrite<Policy, VLamNode<B>, Ctx, Expr<Ix, B>>)
            body = policy.closureBody(*lam, task.ctx);
          changed = changed || !body.sameNode(lam->body);
          std::vector<V> kids;
          if (changed)
            kids.assign(std::make_move_iterator(results.begin() + static_cast<std::ptrdiff_t>(base)),
                        std::make_move_iterator(results.end()));
          results.resize(base);
          results.push_back(changed ? closureWithChildren<B>(v, std::move(kids), std::move(body)) : v);
          break;
        }
      }
      const auto* pi = v.asPi();
      const std::size_t n = pi ? 2 : v.spine()->size();
      const std::size_t base = results.size() - n;
      bool changed = false;
      if (pi) {
        changed = !results[base].sameNode(pi->binder.type) || !results[base + 1].sameNode(pi->body);
      } else {
        const Spine<B>& spine = *v.spine();
        for (std::size_t i = 0; i < n && !changed; ++i) changed = !results[base + i].sameNode(spine[i].expr);
      }
      if (!changed) {
        results.resize(base);
        results.push_back(v);
        break;
      }
      std::vector<V> kids(std::make_move_iterator(results.begin() + static_cast<std::ptrdiff_t>(base)),
                          std::make_move_iterator(results.end()));
      results.resize(base);
      if constexpr (detail::HasRebuild<Policy, V, Ctx>) results.push_back(policy.rebuild(v, std::move(kids), task.ctx));
      else results.push_back(withChildren<B>(v, std::move(kids)));
      break;
    }
    case Op::Remember:
      if constexpr (sharing) sharedResults.emplace(task.owner.node(), std::pair<V, V>{task.owner, results.back()});
      break;
    }
  }
  return std::move(results.back());
}

template <class B, class Policy>
Value<B> rewrite(const Value<B>& root, Policy& policy) {
  return rewrite<B>(root, NoCtx{}, policy);
}

namespace detail {
template <class B, class F>
struct EachDistinctNode {
  F& f;
  static constexpr bool visitSharedOnce = true;
  Go pre(const Value<B>& v, const NoCtx&) { return f(v) ? Go::Descend : Go::Skip; }
};
} // namespace detail

} // namespace Torvane::Expr::Normalised::ValueWalk

namespace Torvane::Expr::Normalised {

// Visits the nodes of `root` in the engine's order, walking below each
// distinct node once (`visitSharedOnce`): `f(const Value&)`, called at
// every occurrence, returns whether to walk below the node. A closure's body
// is not walked (an expression: `f` sees the closure and walks that itself
// if it needs to). For walks that collect (metas, variables), not for walks
// that count occurrences.
template <class B, class F>
void forEachDistinctNode(const Value<B>& root, F&& f) {
  ValueWalk::detail::EachDistinctNode<B, std::remove_reference_t<F>> policy{f};
  ValueWalk::fold<B>(root, policy);
}

} // namespace Torvane::Expr::Normalised
