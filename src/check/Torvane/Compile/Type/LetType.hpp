#pragma once
// The inferred type of a `let` kept with its bound expression instead of
// substituted into it.
//
// The type of `let y = e in b` is the type T of b with e substituted for y.
// Every meta made inside the let is applied to y (a meta sees its whole
// context), so T mentions y even where its solution will not, and the
// substitution writes out such applications with e in them. Under n nested
// lets each level substitutes its bound expression into a type holding the
// substituted ones of every level inside it, so the type of the outermost
// let costs O(n^2) nodes and building all of them O(n^3).
//
// The checker may instead give the let's type as a `Let` of the bound
// expression over T whose binder has a name no source binder can have (a
// pending let type). It means the same: evaluation gives it the value the
// substituted type has. The substituted type itself is made (`expand`) only
// where the form of the type is read: where the let is applied to arguments
// or its type is a function type, and in the messages that show it. A
// pending let type is made only when T cannot become a function type by the
// substitution (its head is a meta, a builtin, a declaration or a universe),
// so nothing that looks for a function type at the head misses one.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Type::LetType {

using Expr::DeBruijn::Ix;
using Expr::DeBruijn::Lv;

// The binder name of a pending let type: the lexer makes no name with a
// space, so no let of the source has it.
inline const Syntax::Name& pendingBinderName() {
  static const Syntax::Name name = " let type";
  return name;
}

template <class B>
bool isPending(const Syntax::Expr<Ix, B>& e) {
  const auto* let = e.asLet();
  if (!let) return false;
  const auto& naming = let->binder.displayForm.namingForm;
  return naming.kind() == Syntax::BinderNamingForm::Kind::OnlyName && naming.nameOrEmpty() == pendingBinderName();
}

// `let y = bound in body` as the pending type of a let whose binder is b.
template <class B>
Syntax::Expr<Ix, B> mkPending(const Syntax::Provenance& p, Syntax::Expr<Ix, B> bound, const Syntax::Binder<Ix, B>& b,
                              Syntax::Expr<Ix, B> body) {
  Syntax::Binder<Ix, B> marked{b.provenance,
                               Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName(pendingBinderName()), false},
                               b.visibility, b.relevance, b.type};
  return Syntax::Expr<Ix, B>::Let(p, std::move(bound), std::move(marked), std::move(body));
}

// Whether the head of t, past pending let types, keeps its form under any
// substitution of variables and is no function type: a meta (applied or
// not), a builtin, a declaration (applied or not) or a universe.
template <class B>
bool headStaysUnderSubstitution(const Syntax::Expr<Ix, B>& type) {
  // Walked by address: a copy per step would count references up and down
  // along the whole chain.
  const Syntax::Expr<Ix, B>* t = &type;
  while (isPending(*t)) t = &t->asLet()->body;
  if (t->asMeta() || t->metaRun() || t->asBuiltin() || t->asFreeVar() || t->asUniverse()) return true;
  if (const auto* app = t->asApp()) return app->fun.asMeta() || app->fun.asBuiltin() || app->fun.asFreeVar();
  return false;
}

// Whether t holds a pending let type: inferred types hold them only at the
// head or past the codomains of function types (the type of a lambda whose
// body is a let).
template <class B>
bool holdsPending(const Syntax::Expr<Ix, B>& type) {
  // Walked by address: the function type of a lambda of n binders is a chain
  // of n, asked about once per binder.
  const Syntax::Expr<Ix, B>* t = &type;
  while (const auto* pi = t->asPi()) t = &pi->body;
  return isPending(*t);
}

// t with every pending let type replaced by its body with the bound
// expression substituted: the type as the substitution at the let gives it.
template <class B>
Syntax::Expr<Ix, B> expand(const Syntax::Expr<Ix, B>& t) {
  using E = Syntax::Expr<Ix, B>;
  if (!holdsPending(t)) return t;
  if (const auto* pi = t.asPi()) return E::Pi(t.provenance(), pi->binder, expand<B>(pi->body));
  std::vector<E> bounds;  // outermost first
  E body = t;
  while (isPending(body)) {
    const auto* let = body.asLet();
    bounds.push_back(let->bound);
    body = E(let->body);
  }
  E out = expand<B>(body);
  for (auto it = bounds.rbegin(); it != bounds.rend(); ++it) {
    const E* arg = &*it;
    out = Expr::DeBruijn::substituteDB<E>(
        Lv(0),
        [arg](Ix i) -> Expr::DeBruijn::SubstResult<E> {
          if (i.value == 0) return *arg;
          return Ix(i.value - 1);
        },
        out);
  }
  return out;
}

} // namespace Torvane::Compile::Type::LetType
