#pragma once
// Walks over values and expressions shared by the solvers: the metas a
// value or expression mentions (closures included) and a bottom-up rewrite
// of values. They are policies of the engines (Syntax/Rewrite.hpp,
// Expr/ValueWalk.hpp), whose work stacks keep a 100,000-deep value (a long
// list) from deepening the C++ stack.
#include <type_traits>
#include <utility>

#include "Torvane/Compile/Type/Constraint/Core.hpp"
#include "Torvane/Expr/ValueWalk.hpp"
#include "Torvane/Syntax/Rewrite.hpp"

namespace Torvane::Compile::Type::Constraint::Walk {

using namespace Core;

// Adds the metas of an expression to `out`.
template <class B>
void collectExprMetas(const Syntax::Expr<Ix, B>& root, MetaSet& out) {
  Syntax::Rewrite::forEachDistinctSubterm(root, [&](const Syntax::Expr<Ix, B>& e) {
    if (const auto* m = e.asMeta()) out.insertInPlace(m->meta);
    // A meta over a run of variables: nothing more below.
    if (auto run = e.metaRun()) {
      out.insertInPlace(run->meta);
      return false;
    }
    return e.hasMetas();
  });
}

namespace detail {
// Collects the metas below nodes whose facts say they mention one.
template <class B>
struct ValueMetas {
  MetaSet& out;
  static constexpr bool visitSharedOnce = true;
  Expr::Normalised::ValueWalk::Go pre(const Value<B>& v, const Expr::Normalised::ValueWalk::NoCtx&) {
    using Go = Expr::Normalised::ValueWalk::Go;
    if (!v.hasMetas()) return Go::Skip;
    if (const auto* m = v.asMeta()) {
      out.insertInPlace(m->meta);
      // A run's spine holds variables only.
      if (m->run()) return Go::Skip;
    }
    return Go::Descend;
  }
  void closureBody(const Expr::Normalised::VLamNode<B>& lam, const Expr::Normalised::ValueWalk::NoCtx&) {
    collectExprMetas<B>(lam.body, out);
  }
};
} // namespace detail

// Adds the metas of a value to `out`: heads and spines, function types, and
// the environments and bodies of closures.
template <class B>
void collectValueMetas(const Value<B>& root, MetaSet& out) {
  detail::ValueMetas<B> policy{out};
  Expr::Normalised::ValueWalk::fold<B>(root, policy);
}

template <class B>
MetaSet valueMetas(const Value<B>& v) {
  MetaSet out;
  collectValueMetas<B>(v, out);
  return out;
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

namespace detail {
// Gives a rewrite step's decisions to the engine; shared nodes are
// rewritten once (see `rewriteValue`).
template <class B, class StepFn>
struct StepPolicy {
  StepFn& step;
  static constexpr bool shareResults = true;
  Expr::Normalised::ValueWalk::Step<B> pre(const Value<B>& v, const Expr::Normalised::ValueWalk::NoCtx&) {
    using S = Expr::Normalised::ValueWalk::Step<B>;
    Visit<B> visit = step(v);
    switch (visit.kind) {
    case Visit<B>::Kind::Revisit: return S::instead(std::move(visit.value));
    case Visit<B>::Kind::Done: return S::done(std::move(visit.value));
    default: return S::descend();
    }
  }
};
} // namespace detail

// Rewrites a value bottom-up over the value engine: `step` decides at each
// node met whether it is replaced, kept as it is, or rebuilt from its
// rewritten children (a function type's binder type and body, a head's
// spine; universes and closures have none). Untouched subtrees keep their
// own nodes. A node held more than once (a value built by evaluation shares
// a substituted value between its occurrences) is rewritten once and every
// further occurrence gets the same result, so `step` must give a shared
// node's occurrences the same answer (a step that solves a meta at the
// first occurrence and follows the solution at the next ones does).
// Without this, nested substitutions (a chain of `let`s) would be walked as
// trees of exponential size.
template <class B, class Step>
Value<B> rewriteValue(const Value<B>& root, Step&& step) {
  detail::StepPolicy<B, std::remove_reference_t<Step>> policy{step};
  return Expr::Normalised::ValueWalk::rewrite<B>(root, policy);
}

} // namespace Torvane::Compile::Type::Constraint::Walk
