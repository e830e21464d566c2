#pragma once
// The two contexts a pass keeps while it walks a de Bruijn expression:
//
//  - the bound context: one entry per binder crossed on the way down,
//    innermost (most recently entered) first, so the entry at position i is
//    the binder of de Bruijn index i and, in a context of length n, has level
//    n - i - 1;
//  - the declaration context: the declarations in scope, keyed by
//    identifier.
//
// Both are persistent values: adding an entry gives a new context and never
// changes one that another computation still holds. The bound context is a
// singly linked list (push and pop at the innermost end, index lookups linear
// in the index); the declaration context an ordered map.
//
// Also here: the named bound context that printing and descoping use to give
// indices their names again, the interface `boundContextOf` that yields it,
// the normaliser's view of the declaration context (`NormDeclCtx`) and the
// entry type it holds (`TypingDeclCtxEntry`, shared with the type checker).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Rc.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Prelude::Contexts {

using Expr::DeBruijn::Ix;
using Expr::DeBruijn::Lv;
using Expr::Normalised::GluedExpr;
using Expr::Normalised::Value;
using Syntax::Identifier;
using Syntax::Name;

// ---------------------------------------------------------------------------
// Bound contexts

// A persistent list, innermost entry first. Copying is O(1); `push` shares
// the old list as its tail. Releasing a long list is iterative (Rc).
template <class T>
class BoundCtx {
  struct Node : Torvane::Prelude::RcObject {
    Node(T e, BoundCtx t) : entry(std::move(e)), tail(std::move(t)), length(tail.size() + 1) {}
    T entry;
    BoundCtx tail;
    std::size_t length;
  };

public:
  using value_type = T;

  BoundCtx() = default;
  // The entries given innermost first.
  BoundCtx(std::initializer_list<T> innermostFirst) : BoundCtx(fromInnermostFirst(std::vector<T>(innermostFirst))) {}

  static BoundCtx fromInnermostFirst(const std::vector<T>& entries) {
    BoundCtx ctx;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) ctx = ctx.push(*it);
    return ctx;
  }

  // The context with `entry` entered as the new innermost binder.
  BoundCtx push(T entry) const {
    BoundCtx ctx;
    ctx.head_ = Torvane::Prelude::makeRc<const Node>(std::move(entry), *this);
    return ctx;
  }

  std::size_t size() const noexcept { return head_ ? head_->length : 0; }
  bool empty() const noexcept { return !head_; }
  // The innermost entry and the rest (non-empty context only).
  const T& front() const noexcept { return head_->entry; }
  const BoundCtx& tail() const noexcept { return head_->tail; }

  // The entry at `position` (0 = innermost); nullptr past the end.
  const T* at(std::size_t position) const noexcept {
    const Node* n = head_.get();
    for (std::size_t k = 0; n && k < position; ++k) n = n->tail.head_.get();
    return n ? &n->entry : nullptr;
  }

  // The entries, innermost first.
  std::vector<T> toVector() const {
    std::vector<T> out;
    out.reserve(size());
    for (const Node* n = head_.get(); n; n = n->tail.head_.get()) out.push_back(n->entry);
    return out;
  }

  // Calls f on each entry, innermost first.
  template <class F>
  void forEach(F&& f) const {
    for (const Node* n = head_.get(); n; n = n->tail.head_.get()) f(n->entry);
  }

  friend bool operator==(const BoundCtx& a, const BoundCtx& b) {
    if (a.size() != b.size()) return false;
    const Node* x = a.head_.get();
    const Node* y = b.head_.get();
    for (; x && x != y; x = x->tail.head_.get(), y = y->tail.head_.get())
      if (!(x->entry == y->entry)) return false;
    return true;
  }

private:
  Torvane::Prelude::Rc<const Node> head_;
};

// The names of the binders in scope, innermost first; an absent name stands
// for a binder shown only by its type.
using NamedBoundCtx = BoundCtx<std::optional<Name>>;

// The carrier's bound context: the binders themselves.
template <class B>
using BinderCtx = BoundCtx<Syntax::Binder<Ix, B>>;

// The entry of index ix (position ix); nothing when ix is negative or not
// below the length.
template <class T>
const T* lookupIx(const BoundCtx<T>& ctx, Ix ix) noexcept {
  std::optional<std::size_t> pos = Expr::DeBruijn::indexPosition(ix, ctx.size());
  return pos ? ctx.at(*pos) : nullptr;
}
template <class T>
const T* lookupIx(const std::vector<T>& ctx, Ix ix) noexcept {
  std::optional<std::size_t> pos = Expr::DeBruijn::indexPosition(ix, ctx.size());
  return pos ? &ctx[*pos] : nullptr;
}

// The entry of level lv (position length - lv - 1); nothing when lv is not
// in 0 .. length - 1.
template <class T>
const T* lookupLv(const BoundCtx<T>& ctx, Lv lv) noexcept {
  std::optional<std::size_t> pos = Expr::DeBruijn::levelPosition(lv, ctx.size());
  return pos ? ctx.at(*pos) : nullptr;
}
template <class T>
const T* lookupLv(const std::vector<T>& ctx, Lv lv) noexcept {
  std::optional<std::size_t> pos = Expr::DeBruijn::levelPosition(lv, ctx.size());
  return pos ? &ctx[*pos] : nullptr;
}

// ---------------------------------------------------------------------------
// `HasBoundCtx`: the named bound context of an object, innermost first.
// Further implementations (the type checker's constraint context) are
// overloads of `boundContextOf` found by argument-dependent lookup.

inline const NamedBoundCtx& boundContextOf(const NamedBoundCtx& ctx) noexcept { return ctx; }

inline NamedBoundCtx boundContextOf(const std::vector<Name>& names) {
  NamedBoundCtx ctx;
  for (auto it = names.rbegin(); it != names.rend(); ++it) ctx = ctx.push(*it);
  return ctx;
}

inline NamedBoundCtx boundContextOf(const std::vector<std::optional<Name>>& names) {
  return NamedBoundCtx::fromInnermostFirst(names);
}

template <class E>
NamedBoundCtx boundContextOf(const BoundCtx<Syntax::GenericBinder<E>>& binders) {
  std::vector<std::optional<Name>> names;
  names.reserve(binders.size());
  binders.forEach([&](const Syntax::GenericBinder<E>& b) { names.push_back(Syntax::nameOf(b)); });
  return NamedBoundCtx::fromInnermostFirst(names);
}

template <class E>
NamedBoundCtx boundContextOf(const std::vector<Syntax::GenericBinder<E>>& binders) {
  NamedBoundCtx ctx;
  for (auto it = binders.rbegin(); it != binders.rend(); ++it) ctx = ctx.push(Syntax::nameOf(*it));
  return ctx;
}

// The evaluation environment in which every binder of the context stands
// for itself: with n binders, the entry at position i is the binder's name
// and `VBoundVar` at level n - i - 1 with an empty spine.
template <class B>
Expr::Normalised::Env<B> typingBoundContextToEnv(const BinderCtx<B>& ctx) {
  std::vector<Expr::Normalised::EnvEntry<B>> entries;
  entries.reserve(ctx.size());
  const auto n = static_cast<std::int64_t>(ctx.size());
  std::int64_t i = 0;
  ctx.forEach([&](const Syntax::Binder<Ix, B>& b) {
    entries.push_back({Syntax::nameOf(b), Value<B>::VBoundVar(Lv(n - i - 1))});
    ++i;
  });
  return Expr::Normalised::Env<B>::fromEntries(entries);
}

// ---------------------------------------------------------------------------
// Declaration contexts

// A declaration whose expressions are glued: the de Bruijn expression as
// passed in and its normal form, computed when the declaration was added.
template <class B>
using GluedDecl = Syntax::GenericDecl<GluedExpr<B>>;

// The declarations in scope, ordered by identifier. Adding a declaration
// whose identifier is present replaces the earlier entry.
template <class B>
using GluedDeclCtx = std::map<Identifier, GluedDecl<B>>;

// One declaration as the normaliser and the type checker see it.
template <class B>
struct TypingDeclCtxEntry {
  // The annotations of a function, in the order written; none for an
  // abstract declaration.
  std::vector<Syntax::Annotation> declAnns;
  GluedExpr<B> declType;
  // The normal form of a function's body; absent for an abstract
  // declaration.
  std::optional<Value<B>> declBody;
};

// The declaration substitution the normaliser reads for free variables.
template <class B>
using NormDeclCtx = std::map<Identifier, TypingDeclCtxEntry<B>>;

// The entry of one glued declaration.
template <class B>
TypingDeclCtxEntry<B> toTypingDeclCtxEntry(const GluedDecl<B>& decl) {
  if (const auto* f = std::get_if<Syntax::DefFunction<GluedExpr<B>>>(&decl))
    return TypingDeclCtxEntry<B>{f->annotations, f->type, f->body.normalised};
  const auto& a = std::get<Syntax::DefAbstract<GluedExpr<B>>>(decl);
  return TypingDeclCtxEntry<B>{{}, a.type, std::nullopt};
}

// The normaliser's view of a declaration context: the same keys, each
// mapped to its `TypingDeclCtxEntry`.
template <class B>
NormDeclCtx<B> toNormDeclCtx(const GluedDeclCtx<B>& decls) {
  NormDeclCtx<B> out;
  for (const auto& [ident, decl] : decls) out.emplace_hint(out.end(), ident, toTypingDeclCtxEntry<B>(decl));
  return out;
}

} // namespace Torvane::Compile::Prelude::Contexts
