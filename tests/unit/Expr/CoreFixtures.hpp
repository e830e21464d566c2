/*
 * Gives the expression and pattern tests short builders for syntax trees and normalised values.
 * Arguments are explicit and relevant and provenance is empty unless a test says otherwise, so a
 * test spells out only what it is about. Indices and levels are used as given: no builder shifts a
 * variable when it is put under a binder.
 */
#pragma once
// Small builders for the expression-core tests: de Bruijn expressions and
// values over the standard builtins.
#include <string>
#include <vector>

#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace CoreFixtures {

using Torvane::Expr::DeBruijn::Ix;
using Torvane::Expr::DeBruijn::Lv;
using Torvane::Syntax::Builtin;
using Torvane::Syntax::BuiltinConstructor;
using Torvane::Syntax::BuiltinFunction;
using Torvane::Syntax::BuiltinType;
using Torvane::Syntax::Provenance;
using Torvane::Syntax::Relevance;
using Torvane::Syntax::Visibility;

using E = Torvane::Syntax::Expr<Ix, Builtin>;
using A = Torvane::Syntax::Arg<Ix, Builtin>;
using Bd = Torvane::Syntax::Binder<Ix, Builtin>;
using V = Torvane::Expr::Normalised::Value<Builtin>;
using VA = Torvane::Expr::Normalised::VArg<Builtin>;
using VB = Torvane::Expr::Normalised::VBinder<Builtin>;
using Env = Torvane::Expr::Normalised::Env<Builtin>;

// A distinct, non-empty provenance per number.
inline Provenance prov(int n) {
  // prov(3) runs from {3, 1} to {3, 5}, so different numbers give different positions.
  return Torvane::Syntax::mkProvenance({n, 1}, {n, 5});
}

inline E bv(std::int64_t i, Provenance p = {}) { return E::BoundVar(p, Ix(i)); }
inline E type0(Provenance p = {}) { return E::Universe(p, {0}); }
inline E fv(const std::string& name, Provenance p = {}) {
  return E::FreeVar(p, Torvane::Syntax::Identifier{Torvane::Syntax::Module::User, name});
}
inline E bi(Builtin b, Provenance p = {}) { return E::Builtin(p, std::move(b)); }

// Provenance comes last here although it is the first field of Arg, so that most calls can leave
// it out.
inline A arg(E e, Visibility v = Visibility::Explicit(), Relevance r = Relevance::Relevant, Provenance p = {}) {
  return A{p, v, r, std::move(e)};
}
// The provenance goes on the application node only; the arguments keep an empty one. Use appArgs
// when an argument needs another visibility, relevance or provenance.
inline E app(E f, std::vector<E> xs, Provenance p = {}) {
  std::vector<A> args;
  for (auto& x : xs) args.push_back(arg(std::move(x)));
  return E::App(p, std::move(f), std::move(args));
}
inline E appArgs(E f, std::vector<A> args, Provenance p = {}) { return E::App(p, std::move(f), std::move(args)); }

inline Torvane::Syntax::BinderDisplayForm named(const std::string& n, bool flag = true) {
  return {Torvane::Syntax::BinderNamingForm::OnlyName(n), flag};
}
inline Torvane::Syntax::BinderDisplayForm unnamed(bool flag = false) {
  return {Torvane::Syntax::BinderNamingForm::OnlyType(), flag};
}
inline Bd binder(E type, Torvane::Syntax::BinderDisplayForm d = named("x"), Visibility v = Visibility::Explicit(),
                 Relevance r = Relevance::Relevant, Provenance p = {}) {
  return Bd{p, std::move(d), v, r, std::move(type)};
}
// The binder is always explicit, relevant and named "x", with an empty provenance even when p is
// given; the body must already count this binder as index 0.
inline E lam(E type, E body, Provenance p = {}) { return E::Lam(p, binder(std::move(type)), std::move(body)); }
inline E pi(E type, E body, Provenance p = {}) { return E::Pi(p, binder(std::move(type)), std::move(body)); }

inline VA varg(V v, Visibility vis = Visibility::Explicit(), Relevance r = Relevance::Relevant, Provenance p = {}) {
  return VA{p, vis, r, std::move(v)};
}
inline VB vbinder(V type, Torvane::Syntax::BinderDisplayForm d = named("x"), Provenance p = {}) {
  return VB{p, std::move(d), Visibility::Explicit(), Relevance::Relevant, std::move(type)};
}
// Has no arguments, which the patterns for plain types require.
inline V vnat() { return V::VBuiltin(Builtin(BuiltinType::Nat)); }

} // namespace CoreFixtures
