#pragma once
// Iterative walks over values and expressions shared by the solvers: the
// metas a value or expression mentions (closures included) and a
// bottom-up rewrite of values. Both keep their own work stacks, so a
// 100,000-deep value (a long list) never deepens the C++ stack.
#include <cstddef>
#include <utility>
#include <vector>

#include "Torvane/Compile/Type/Constraint/Core.hpp"
#include "Torvane/Syntax/Rewrite.hpp"

namespace Torvane::Compile::Type::Constraint::Walk {

using namespace Core;

// Adds the metas of an expression to `out`.
template <class B>
void collectExprMetas(const Syntax::Expr<Ix, B>& root, MetaSet& out) {
  Syntax::Rewrite::forEachSubterm(root, [&](const Syntax::Expr<Ix, B>& e) {
    if (const auto* m = e.asMeta()) out.insertInPlace(m->meta);
    return e.hasMetas();
  });
}

// Adds the metas of a value to `out`: heads and spines, function types, and
// the environments and bodies of closures.
template <class B>
void collectValueMetas(const Value<B>& root, MetaSet& out) {
  std::vector<Value<B>> todo{root};
  while (!todo.empty()) {
    Value<B> v = std::move(todo.back());
    todo.pop_back();
    if (auto m = v.asMeta()) out.insertInPlace(m->meta);
    if (auto pi = v.asPi()) {
      todo.push_back(pi->binder.type);
      todo.push_back(pi->body);
    } else if (auto lam = v.asLam()) {
      todo.push_back(lam->binder.type);
      lam->env.forEach([&](const auto& entry) { todo.push_back(entry.value); });
      collectExprMetas<B>(lam->body, out);
    } else if (const Spine<B>* spine = v.spine()) {
      for (const VArg<B>& a : *spine) todo.push_back(a.expr);
    }
  }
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
// Untouched subtrees keep their own nodes.
template <class B, class Step>
Value<B> rewriteValue(const Value<B>& root, Step&& step) {
  struct Frame {
    Value<B> node;
    std::vector<Value<B>> kids;
    std::vector<Value<B>> done;
    bool changed = false;
  };
  std::vector<Frame> stack;
  std::optional<Value<B>> result;
  Value<B> pending = root;
  bool hasPending = true;
  while (true) {
    if (hasPending) {
      hasPending = false;
      Visit<B> visit = step(pending);
      if (visit.kind == Visit<B>::Kind::Revisit) {
        pending = std::move(visit.value);
        hasPending = true;
        continue;
      }
      if (visit.kind == Visit<B>::Kind::Done) {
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
    stack.pop_back();
    result = std::move(built);
  }
}

} // namespace Torvane::Compile::Type::Constraint::Walk
