#pragma once
// Iterative walks over values and expressions shared by the solvers: the
// metas a value or expression mentions (closures included) and a
// bottom-up rewrite of values. Both keep their own work stacks, so a
// 100,000-deep value (a long list) never deepens the C++ stack.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <optional>
#include <utility>
#include <vector>

#include "Torvane/Compile/Type/Constraint/Core.hpp"
#include "Torvane/Syntax/Rewrite.hpp"

namespace Torvane::Compile::Type::Constraint::Walk {

using namespace Core;

// Adds the metas of an expression to `out`.
template <class B>
void collectExprMetas(const Syntax::Expr<Ix, B>& root, MetaSet& out) {
  Syntax::Rewrite::forEachDistinctSubterm(root, [&](const Syntax::Expr<Ix, B>& e) {
    if (const auto* m = e.asMeta()) out.insertInPlace(m->meta);
    return e.hasMetas();
  });
}

// Adds the metas of a value to `out`: heads and spines, function types, and
// the environments and bodies of closures.
template <class B>
void collectValueMetas(const Value<B>& root, MetaSet& out) {
  Expr::Normalised::forEachDistinctNode(root, [&](const Value<B>& v) {
    if (const auto* m = v.asMeta()) out.insertInPlace(m->meta);
    if (const auto* lam = v.asLam()) collectExprMetas<B>(lam->body, out);
    return true;
  });
}

template <class B>
MetaSet valueMetas(const Value<B>& v) {
  MetaSet out;
  collectValueMetas<B>(v, out);
  return out;
}

// The children a rewrite descends into: a function type's binder type and
// body, a head's spine values. Universes and closures have none.
template <class B>
std::vector<Value<B>> rewriteChildren(const Value<B>& v) {
  std::vector<Value<B>> out;
  if (auto pi = v.asPi()) {
    out.push_back(pi->binder.type);
    out.push_back(pi->body);
  } else if (const Spine<B>* spine = v.spine()) {
    for (const VArg<B>& a : *spine) out.push_back(a.expr);
  }
  return out;
}

// The node rebuilt around new children (in the order of `rewriteChildren`).
template <class B>
Value<B> rebuild(const Value<B>& v, std::vector<Value<B>> kids) {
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

// What a rewrite step makes of a node met on the way down.
template <class B>
struct Visit {
  // Replace the node by this value, which is visited in turn.
  static Visit revisit(Value<B> v) { return Visit{Kind::Revisit, std::move(v)}; }
  // The node's result is this value; nothing below it is visited.
  static Visit done(Value<B> v) { return Visit{Kind::Done, std::move(v)}; }
  // Visit the node's children and rebuild it when one changes.
  static Visit descend() { return Visit{Kind::Descend, {}}; }

  enum class Kind { Revisit, Done, Descend } kind;
  Value<B> value;
};

// Rewrites a value bottom-up: `step` decides at each node met whether it
// is replaced, kept as it is, or rebuilt from its rewritten children.
// Untouched subtrees keep their own nodes. A node held more than once (a
// value built by evaluation shares a substituted value between its
// occurrences) is rewritten once and every further occurrence gets the same
// result, so `step` must give a shared node's occurrences the same answer
// (a step that solves a meta at the first occurrence and follows the
// solution at the next ones does). Without this, nested substitutions (a
// chain of `let`s) would be walked as trees of exponential size.
template <class B, class Step>
Value<B> rewriteValue(const Value<B>& root, Step&& step) {
  struct Frame {
    Value<B> node;
    std::vector<Value<B>> kids;
    std::vector<Value<B>> done;
    bool changed = false;
  };
  // A child met while its parent's frame and `pending` hold it has three
  // references when nothing else shares it.
  constexpr std::uint32_t unshared = 3;
  std::unordered_map<const void*, std::pair<Value<B>, Value<B>>> rewritten;
  auto sharedNode = [&](const Value<B>& v) { return v.node()->useCount() > unshared; };
  std::vector<Frame> stack;
  std::optional<Value<B>> result;
  Value<B> pending = root;
  bool hasPending = true;
  while (true) {
    if (hasPending) {
      hasPending = false;
      const bool shared = sharedNode(pending);
      auto hit = shared ? rewritten.find(pending.node()) : rewritten.end();
      if (hit != rewritten.end()) {
        result = hit->second.second;
      } else {
        Visit<B> visit = step(pending);
        if (visit.kind == Visit<B>::Kind::Revisit) {
          pending = std::move(visit.value);
          hasPending = true;
          continue;
        }
        if (visit.kind == Visit<B>::Kind::Done) {
          if (shared) rewritten.emplace(pending.node(), std::pair<Value<B>, Value<B>>{pending, visit.value});
          result = std::move(visit.value);
        } else {
          auto kids = rewriteChildren<B>(pending);
          if (kids.empty()) {
            result = pending;
          } else {
            stack.push_back(Frame{pending, std::move(kids), {}, false});
          }
        }
      }
    }
    if (result) {
      if (stack.empty()) return *result;
      Frame& top = stack.back();
      if (!result->sameNode(top.kids[top.done.size()])) top.changed = true;
      top.done.push_back(std::move(*result));
      result.reset();
    }
    Frame& top = stack.back();
    if (top.done.size() < top.kids.size()) {
      pending = top.kids[top.done.size()];
      hasPending = true;
      continue;
    }
    Value<B> built = top.changed ? rebuild<B>(top.node, std::move(top.done)) : top.node;
    // The frame now holds the reference `pending` held at the visit.
    if (sharedNode(top.node)) rewritten.emplace(top.node.node(), std::pair<Value<B>, Value<B>>{top.node, built});
    stack.pop_back();
    result = std::move(built);
  }
}

} // namespace Torvane::Compile::Type::Constraint::Walk
