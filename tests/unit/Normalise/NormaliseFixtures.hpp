/*
 * Inline helpers assemble core syntax trees and values from plain literals, so a test can state
 * its input and expected result as nested calls. Expressions refer to variables by de Bruijn index
 * and values by level, so the two groups of builders are not interchangeable. A test derives from
 * the fixture, fills `decls` and then evaluates, and every evaluation passes through withNorm,
 * which hands the fixture's logger, options and declarations to runNormT. Declarations are
 * evaluated as they are added, so one that another depends on must go in first.
 */
#pragma once
// Builders for the normaliser tests: de Bruijn expressions and values over
// the standard builtins, and a fixture that evaluates under `NormT` with a
// declaration substitution the test fills in.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "Torvane/Compile/Normalise/Monad.hpp"
#include "Torvane/Compile/Normalise/NBE.hpp"
#include "Torvane/Compile/Normalise/Quote.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace NormaliseFixtures {

using namespace Torvane::Syntax;
using Torvane::Compile::Normalise::Monad::defaultEvalOptions;
using Torvane::Compile::Normalise::Monad::EvalOptions;
using Torvane::Compile::Normalise::Monad::NormDeclCtx;
using Torvane::Compile::Normalise::Monad::TypingDeclCtxEntry;
using Torvane::Expr::DeBruijn::Ix;
using Torvane::Expr::DeBruijn::Lv;

using B = Builtin;
using E = Expr<Ix, B>;
using A = Arg<Ix, B>;
using Bd = Binder<Ix, B>;
using V = Torvane::Expr::Normalised::Value<B>;
using VA = Torvane::Expr::Normalised::VArg<B>;
using VB = Torvane::Expr::Normalised::VBinder<B>;
using Sp = Torvane::Expr::Normalised::Spine<B>;
using Env = Torvane::Expr::Normalised::Env<B>;
using BF = BuiltinFunction;
using BC = BuiltinConstructor;

// ---- Expressions -----------------------------------------------------------

inline Provenance prov(int n) { return mkProvenance({n, 1}, {n, 5}); }

// Indices count binders outward from the use, so bv(0) is the innermost: lam(tNat(), bv(0)) is the
// identity on Nat.
inline E bv(std::int64_t i, Provenance p = {}) { return E::BoundVar(p, Ix(i)); }
inline E fv(const std::string& name, Module m = Module::User) { return E::FreeVar({}, Identifier{m, name}); }
inline E bi(Builtin b) { return E::Builtin({}, std::move(b)); }
inline E type0() { return E::Universe({}, {0}); }
inline E tNat() { return bi(BuiltinType::Nat); }
inline E tBool() { return bi(BuiltinType::Bool); }

inline E natE(std::int64_t n) { return bi(BC::LNat(n)); }
inline E intE(std::int64_t n) { return bi(BC::LInt(n)); }
inline E idxE(std::int64_t n) { return bi(BC::LIndex(n)); }
inline E ratE(const char* q) {
  mpq_class r(q);
  // GMP does not reduce a rational built from a string, and its comparisons assume reduced form.
  // "2/4" becomes 1/2 here. The denominator must not be zero.
  r.canonicalize();
  return bi(BC::LRat(r));
}
inline E boolE(bool b) { return bi(BC::LBool(b)); }

inline A ex(E e) { return A{{}, Visibility::Explicit(), Relevance::Relevant, std::move(e)}; }
inline A im(E e, bool inserted = true) { return A{{}, Visibility::Implicit(inserted), Relevance::Relevant, std::move(e)}; }
inline A inst(E e, bool inserted = true) {
  return A{{}, Visibility::Instance(inserted), Relevance::Relevant, std::move(e)};
}

inline E appA(E f, std::vector<A> args) { return E::App({}, std::move(f), std::move(args)); }
// f applied to explicit arguments.
inline E app(E f, std::vector<E> xs) {
  // xs is taken by value, so its elements can be moved out. app(f, {a, b}) builds one App node
  // holding two arguments, not two nested nodes.
  std::vector<A> args;
  for (E& x : xs) args.push_back(ex(std::move(x)));
  return appA(std::move(f), std::move(args));
}
inline E fn(BF f, std::vector<E> xs) { return app(bi(f), std::move(xs)); }

inline BinderDisplayForm named(const std::string& n) { return {BinderNamingForm::OnlyName(n), true}; }
inline Bd binder(E type, const std::string& name = "x", Visibility v = Visibility::Explicit()) {
  return Bd{{}, named(name), v, Relevance::Relevant, std::move(type)};
}
// The type sits outside the new binder and the body inside it, so outer indices grow by one in the
// body only: lam(tNat(), lam(tNat(), bv(1))) returns its first argument.
inline E lam(E type, E body, const std::string& name = "x", Visibility v = Visibility::Explicit()) {
  return E::Lam({}, binder(std::move(type), name, v), std::move(body));
}
// Scoped like lam: pi(type0(), pi(bv(0), bv(1))) is the polymorphic identity type, where both
// indices name the outer binder.
inline E pi(E type, E body, const std::string& name = "x", Visibility v = Visibility::Explicit()) {
  return E::Pi({}, binder(std::move(type), name, v), std::move(body));
}

// The vector literal of the elements: LVec n applied to the inserted
// implicit element type and the elements.
inline E vecE(std::vector<E> xs, E elemType = tNat()) {
  std::vector<A> args{im(std::move(elemType))};
  for (E& x : xs) args.push_back(ex(std::move(x)));
  // Moving the elements out leaves xs.size() unchanged, so it is still the length here. It
  // excludes the type argument: two elements give LVec(2) with three arguments.
  return appA(bi(BC::LVec(static_cast<std::int64_t>(xs.size()))), std::move(args));
}
// The list literal x1 :: ... :: xn :: nil, as the elaborator writes it (the
// element type as an inserted implicit argument of every constructor).
inline E listE(const std::vector<E>& xs, E elemType = tNat()) {
  // Built from the tail: for {1, 2} acc is nil, then 2 :: nil, then 1 :: 2 :: nil. An empty xs
  // yields nil applied to its element type.
  E acc = appA(bi(BC::Nil()), {im(elemType)});
  for (auto it = xs.rbegin(); it != xs.rend(); ++it) acc = appA(bi(BC::Cons()), {im(elemType), ex(*it), ex(acc)});
  return acc;
}

// ---- Values -------------------------------------------------------------------

inline V vbv(std::int64_t lv, Sp spine = {}) { return V::VBoundVar(Lv(lv), std::move(spine)); }
inline V vbi(Builtin b, Sp spine = {}) { return V::VBuiltin(std::move(b), std::move(spine)); }
inline VA vex(V v) { return VA{{}, Visibility::Explicit(), Relevance::Relevant, std::move(v)}; }
inline VA vim(V v, bool inserted = true) { return VA{{}, Visibility::Implicit(inserted), Relevance::Relevant, std::move(v)}; }

// ---- Evaluation -----------------------------------------------------------------

class NormTest : public ::testing::Test {
protected:
  // Must stay above logger, which is constructed from it: members are initialised in declaration
  // order.
  Torvane::Prelude::SilentBackend backend;
  Torvane::Prelude::Logger logger{backend, Torvane::Prelude::NoDetail};
  // GoogleTest builds a new fixture object for each test, so entries and option changes do not
  // carry over.
  NormDeclCtx<B> decls;
  EvalOptions options = defaultEvalOptions;

  template <class F>
  auto withNorm(F&& f) {
    return Torvane::Compile::Normalise::Monad::runNormT<B>(logger, options, decls, std::forward<F>(f));
  }

  // The default empty env suits closed expressions; free indices in e need entries in env.
  V eval(const E& e, const Env& env = {}) {
    return withNorm([&](auto& norm) { return Torvane::Compile::Normalise::NBE::eval<B>(norm, env, e); });
  }
  V evalApp(const V& f, Sp args) {
    return withNorm([&](auto& norm) { return Torvane::Compile::Normalise::NBE::evalApp<B>(norm, f, std::move(args)); });
  }
  V reeval(const Env& env, const V& v) {
    return withNorm([&](auto& norm) { return Torvane::Compile::Normalise::NBE::reeval<B>(norm, env, v); });
  }
  // The normal form: the value quoted back at level 0.
  E normalise(const E& e) { return Torvane::Compile::Normalise::Quote::unnormalise<B>(Lv(0), eval(e)); }

  // Adds a function declaration whose type and body are evaluated in the
  // current substitution.
  void addFunction(const Identifier& x, const E& type, const E& body, std::vector<Annotation> anns = {}) {
    // Both evaluations finish before the insertion below, so a body that mentions x sees the
    // previous entry for x, if any, and not this one. They use an empty env, so type and body must
    // be closed.
    TypingDeclCtxEntry<B> entry{std::move(anns), Torvane::Expr::Normalised::Glued(type, eval(type)), eval(body)};
    decls.insert_or_assign(x, std::move(entry));
  }
  void addAbstract(const Identifier& x, const E& type) {
    // With nullopt in place of a body there is no definition to unfold. Adding x again, by either
    // method, replaces the entry.
    decls.insert_or_assign(x, TypingDeclCtxEntry<B>{{}, Torvane::Expr::Normalised::Glued(type, eval(type)), std::nullopt});
  }
};

// The text of the developer error thrown by f; empty when none is thrown.
template <class F>
std::string developerErrorOf(F&& f) {
  // Only DeveloperError is turned into text; other exceptions propagate to the test. The result of
  // f is discarded.
  try {
    f();
  } catch (const Torvane::Prelude::DeveloperError& e) {
    return e.what();
  }
  return "";
}

} // namespace NormaliseFixtures

// Readable failure messages.
namespace Torvane::Syntax {
// GoogleTest finds PrintTo by argument-dependent lookup, so each overload has to live in the
// namespace of the type it prints.
inline void PrintTo(const Expr<Torvane::Expr::DeBruijn::Ix, Builtin>& e, std::ostream* os) {
  *os << Torvane::Prelude::layoutAsText(Torvane::Compile::Print::prettyVerbose(e));
}
} // namespace Torvane::Syntax
namespace Torvane::Expr::Normalised {
inline void PrintTo(const Value<Torvane::Syntax::Builtin>& v, std::ostream* os) { *os << showValue(v); }
} // namespace Torvane::Expr::Normalised
