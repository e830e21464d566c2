#pragma once
// Definitions of the generic walks over values declared in Normalised.hpp.
// Included only by the .cpp that instantiates the expression core for a
// builtin set.
#include <vector>

#include "Torvane/Expr/Normalised.hpp"

namespace Torvane::Expr::Normalised {

namespace detail {

// Pairs of values and of environments still to compare.
template <class B>
struct EqualityWork {
  std::vector<std::pair<const ValueNode<B>*, const ValueNode<B>*>> values;

  bool binderHead(const VBinder<B>& x, const VBinder<B>& y) {
    if (!(x.displayForm == y.displayForm && x.visibility == y.visibility && x.relevance == y.relevance)) return false;
    values.emplace_back(x.type.node(), y.type.node());
    return true;
  }
  bool spine(const Spine<B>& x, const Spine<B>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t k = 0; k < x.size(); ++k) {
      if (x[k].visibility != y[k].visibility || x[k].relevance != y[k].relevance) return false;
      values.emplace_back(x[k].expr.node(), y[k].expr.node());
    }
    return true;
  }
  // Compares two environments entry by entry, queueing the values.
  bool env(const Env<B>& x, const Env<B>& y) {
    if (x.size() != y.size() || x.hash() != y.hash()) return false;
    const Env<B>* a = &x;
    const Env<B>* b = &y;
    while (!a->empty() && !a->sameNode(*b)) {
      if (a->front().name != b->front().name) return false;
      values.emplace_back(a->front().value.node(), b->front().value.node());
      a = &a->tail();
      b = &b->tail();
    }
    return true;
  }
  bool node(const ValueNode<B>* x, const ValueNode<B>* y) {
    if (x == y) return true;
    if (!x || !y || x->kind != y->kind || x->hash != y->hash) return false;
    switch (x->kind) {
    case ValueKind::VUniverse:
      return static_cast<const VUniverseNode<B>*>(x)->level == static_cast<const VUniverseNode<B>*>(y)->level;
    case ValueKind::VLam: {
      auto a = static_cast<const VLamNode<B>*>(x);
      auto b = static_cast<const VLamNode<B>*>(y);
      return binderHead(a->binder, b->binder) && env(a->env, b->env) && a->body == b->body;
    }
    case ValueKind::VPi: {
      auto a = static_cast<const VPiNode<B>*>(x);
      auto b = static_cast<const VPiNode<B>*>(y);
      if (!binderHead(a->binder, b->binder)) return false;
      values.emplace_back(a->body.node(), b->body.node());
      return true;
    }
    case ValueKind::VMeta: {
      auto a = static_cast<const VMetaNode<B>*>(x);
      auto b = static_cast<const VMetaNode<B>*>(y);
      return a->meta == b->meta && spine(a->spine, b->spine);
    }
    case ValueKind::VFreeVar: {
      auto a = static_cast<const VFreeVarNode<B>*>(x);
      auto b = static_cast<const VFreeVarNode<B>*>(y);
      return a->identifier == b->identifier && spine(a->spine, b->spine);
    }
    case ValueKind::VBoundVar: {
      auto a = static_cast<const VBoundVarNode<B>*>(x);
      auto b = static_cast<const VBoundVarNode<B>*>(y);
      return a->level == b->level && spine(a->spine, b->spine);
    }
    case ValueKind::VBuiltin: {
      auto a = static_cast<const VBuiltinNode<B>*>(x);
      auto b = static_cast<const VBuiltinNode<B>*>(y);
      return a->builtin == b->builtin && spine(a->spine, b->spine);
    }
    }
    return false;
  }
  bool run() {
    while (!values.empty()) {
      auto [x, y] = values.back();
      values.pop_back();
      if (!node(x, y)) return false;
    }
    return true;
  }
};

} // namespace detail

template <class B>
bool operator==(const Value<B>& a, const Value<B>& b) {
  detail::EqualityWork<B> work;
  work.values.emplace_back(a.node(), b.node());
  return work.run();
}

template <class B>
bool operator==(const Env<B>& a, const Env<B>& b) {
  detail::EqualityWork<B> work;
  return work.env(a, b) && work.run();
}

} // namespace Torvane::Expr::Normalised

// Instantiates the walks of Normalised.tpp for one builtin set; use once, in
// one .cpp, at namespace scope.
#define TORVANE_INSTANTIATE_EXPR_NORMALISED(BUILTIN)                                                              \
  template bool Torvane::Expr::Normalised::operator==(const Torvane::Expr::Normalised::Value<BUILTIN>&,          \
                                                      const Torvane::Expr::Normalised::Value<BUILTIN>&);         \
  template bool Torvane::Expr::Normalised::operator==(const Torvane::Expr::Normalised::Env<BUILTIN>&,            \
                                                      const Torvane::Expr::Normalised::Env<BUILTIN>&);
