/*
 * Builds core expressions whose variables are names, so that a test can write a term nearly as it
 * would be read. Small builders for leaves, arguments and binders feed those for applications,
 * lambdas, arrows and lets, and the literals and quantifiers are put together from these.
 * Provenance is left at its default throughout. Expressions are passed by value and moved into the
 * new node, and nothing here keeps state, so calls can be nested freely.
 */
#pragma once
// Shorthands for building named core expressions in the syntax tests.
#include <string>
#include <vector>

#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Syntax::TestBuilders {

using E = Expr<Name, Builtin>;
using A = Arg<Name, Builtin>;
using Bd = Binder<Name, Builtin>;

inline Provenance noProv() { return Provenance{}; }

inline E var(const Name& n) { return E::BoundVar(noProv(), n); }
// Identifiers belong to the user's module unless another one is named.
inline E free(const Name& n, Module m = Module::User) { return E::FreeVar(noProv(), Identifier{m, n}); }
inline E bi(Builtin b) { return E::Builtin(noProv(), std::move(b)); }
inline E type0() { return E::Universe(noProv(), UniverseLevel{0}); }
inline E hole(const Name& n = "_") { return E::Hole(noProv(), n); }
inline E meta(std::int64_t n) { return E::Meta(noProv(), MetaID{n}); }

// The three argument builders produce relevant arguments; wrap the result in irr for an irrelevant
// one. The inserted flag of im and inst goes into the visibility, where it takes part in equality.
inline A ex(E e) { return mkArg(noProv(), Visibility::Explicit(), Relevance::Relevant, std::move(e)); }
inline A im(E e, bool inserted = false) {
  return mkArg(noProv(), Visibility::Implicit(inserted), Relevance::Relevant, std::move(e));
}
inline A inst(E e, bool inserted = false) {
  return mkArg(noProv(), Visibility::Instance(inserted), Relevance::Relevant, std::move(e));
}
// Works on its own copy of the argument and changes the relevance alone, so it combines with ex,
// im and inst.
inline A irr(A a) {
  a.relevance = Relevance::Irrelevant;
  return a;
}

inline E app(E f, std::vector<A> args) { return E::App(noProv(), std::move(f), std::move(args)); }
// Plain expressions become explicit, relevant arguments. Use the vector overload above for other
// kinds. The elements of an initializer list are const, so they are copied, not moved.
inline E app(E f, std::initializer_list<E> args) {
  std::vector<A> as;
  for (const E& e : args) as.push_back(ex(e));
  return app(std::move(f), std::move(as));
}
inline E op(Builtin b, std::initializer_list<E> args) { return app(bi(std::move(b)), args); }

// The flag is the second part of the display form and takes part in equality. It is true unless
// given, and unnamed passes false.
inline Bd binder(BinderNamingForm form, E type, Visibility v = Visibility::Explicit(),
                 Relevance r = Relevance::Relevant, bool flag = true) {
  return mkBinder(noProv(), BinderDisplayForm{std::move(form), flag}, v, r, std::move(type));
}
// Without a type the binder gets the hole "_", as for a variable written without an annotation.
// The display form then holds the name alone; typed keeps both the name and the type.
inline Bd named(const Name& n, E type = hole(), Visibility v = Visibility::Explicit(),
                Relevance r = Relevance::Relevant) {
  return binder(BinderNamingForm::OnlyName(n), std::move(type), v, r);
}
inline Bd typed(const Name& n, E type, Visibility v = Visibility::Explicit(), Relevance r = Relevance::Relevant) {
  return binder(BinderNamingForm::NameAndType(n), std::move(type), v, r);
}
inline Bd unnamed(E type, Visibility v = Visibility::Explicit(), Relevance r = Relevance::Relevant) {
  return binder(BinderNamingForm::OnlyType(), std::move(type), v, r, false);
}

inline E lam(Bd b, E body) { return E::Lam(noProv(), std::move(b), std::move(body)); }
inline E lam(const Name& x, E body) { return lam(named(x), std::move(body)); }
inline E pi(Bd b, E body) { return E::Pi(noProv(), std::move(b), std::move(body)); }
// The binder has no name, so the result type cannot refer to the argument.
inline E arrow(E a, E b) { return pi(unnamed(std::move(a)), std::move(b)); }
inline E let(E bound, Bd b, E body) { return E::Let(noProv(), std::move(bound), std::move(b), std::move(body)); }

// Literals as the elaborator writes them.
inline E natLit(std::int64_t n) { return op(TypeClassOp::FromNatTC(), {bi(BuiltinConstructor::LNat(n))}); }
inline E ratLit(mpq_class r) { return op(TypeClassOp::FromRatTC(), {bi(BuiltinConstructor::LRat(std::move(r)))}); }
// The elements become the explicit arguments of the vector constructor, which also records their
// number, and the conversion operation is applied to the result. For two elements this is
// FromVecTC applied to LVec(2) with two arguments.
inline E vecLit(std::vector<E> xs) {
  std::vector<A> as;
  for (const E& e : xs) as.push_back(ex(e));
  // An empty vector is the bare constructor, because an application without arguments is refused
  // with a DeveloperError.
  E inner = xs.empty() ? bi(BuiltinConstructor::LVec(0))
                       : app(bi(BuiltinConstructor::LVec(static_cast<std::int64_t>(xs.size()))), std::move(as));
  return op(TypeClassOp::FromVecTC(), {inner});
}
inline E tbool(bool b) { return bi(BuiltinConstructor::LBool(b)); }
inline E ty(BuiltinType t) { return bi(t); }

// A quantifier is an operation applied to a lambda, so the bound variable lives in the lambda's
// binder.
inline E quant(Quantifier q, Bd b, E body) { return op(TypeClassOp::QuantifierTC(q), {lam(std::move(b), std::move(body))}); }
inline E forall_(const Name& x, E body) { return quant(Quantifier::Forall, named(x), std::move(body)); }

} // namespace Torvane::Syntax::TestBuilders
