// Negation normal form: negations pushed inwards (all of them for a logic
// that cannot translate negation, DL2Loss), implications made
// disjunctions, functions negated by their negated copies.
#include <gtest/gtest.h>

#include "Torvane/Backend/LossFunction/Compile.hpp"
#include "Torvane/Backend/LossFunction/Errors.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"

namespace {

using namespace Torvane;
using Backend::LossFunction::Compile::pushNegationInwards;
using Backend::LossFunction::Compile::removeNegations;
using Syntax::Builtin;
using Syntax::BuiltinFunction;
using E = Syntax::Expr<Expr::DeBruijn::Ix, Builtin>;
using A = Syntax::Arg<Expr::DeBruijn::Ix, Builtin>;
using Prog = Syntax::Prog<Expr::DeBruijn::Ix, Builtin>;

Syntax::Provenance at(std::int32_t line, std::int32_t column) {
  return Syntax::Provenance{Syntax::Range{{line, column}, {line, column + 2}}, Syntax::Module::User};
}
A explicitArg(E e) {
  return A{Syntax::Provenance{}, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, std::move(e)};
}
E fn(const BuiltinFunction& f, const Syntax::Provenance& p = {}) { return E::Builtin(p, Builtin(f)); }
E var(std::int64_t i) { return E::BoundVar(Syntax::Provenance{}, Expr::DeBruijn::Ix(i)); }
E order(Syntax::OrderOp op) {
  return E::App(Syntax::Provenance{}, fn(BuiltinFunction::Order(Syntax::OrderDomain::OrderRat, op)),
                {explicitArg(var(0)), explicitArg(var(1))});
}

const auto& dl2() {
  return Backend::LossFunction::Logics::implementationOf(Backend::Prelude::DifferentiableLogicID::DL2Loss);
}
const auto& godel() {
  return Backend::LossFunction::Logics::implementationOf(Backend::Prelude::DifferentiableLogicID::GodelLoss);
}

A instanceArg(E e) {
  return A{Syntax::Provenance{}, Syntax::Visibility::Instance(), Syntax::Relevance::Relevant, std::move(e)};
}
E app(E f, std::vector<A> args) { return E::App(Syntax::Provenance{}, std::move(f), std::move(args)); }
E stdlib(Libraries::StandardLibrary::StdLibFunction f) {
  return E::FreeVar(Syntax::Provenance{}, Libraries::StandardLibrary::identifierOf(f));
}
E user(const char* name) { return E::FreeVar(Syntax::Provenance{}, Syntax::Identifier{Syntax::Module::User, name}); }
E equals(Syntax::EqualityOp op) { return fn(BuiltinFunction::Equals(Syntax::EqualityDomain::EqRat, op)); }

// The compile error raised by f, which must raise one.
template <class F>
Compile::Error::CompileError errorOf(F f) {
  try {
    f();
  } catch (const Compile::Error::CompileErrorException& e) {
    return e.error();
  }
  ADD_FAILURE() << "no compile error";
  return Compile::Error::CompileError{Compile::Error::DevError{}};
}

TEST(Negation, ComparisonsFlipAndConnectivesSwap) {
  EXPECT_EQ(pushNegationInwards(dl2(), at(1, 1), order(Syntax::OrderOp::Le)), order(Syntax::OrderOp::Gt));
  EXPECT_EQ(pushNegationInwards(dl2(), at(1, 1), order(Syntax::OrderOp::Lt)), order(Syntax::OrderOp::Ge));
  // not (a and b) is (not a) or (not b), in that order.
  const E conj = E::App(Syntax::Provenance{}, fn(BuiltinFunction::And()),
                        {explicitArg(order(Syntax::OrderOp::Le)), explicitArg(order(Syntax::OrderOp::Ge))});
  const E disj = E::App(Syntax::Provenance{}, fn(BuiltinFunction::Or()),
                        {explicitArg(order(Syntax::OrderOp::Gt)), explicitArg(order(Syntax::OrderOp::Lt))});
  EXPECT_EQ(pushNegationInwards(dl2(), at(1, 1), conj), disj);
  // not (a => b) is a and (not b).
  const E impl = E::App(Syntax::Provenance{}, fn(BuiltinFunction::Implies()),
                        {explicitArg(order(Syntax::OrderOp::Le)), explicitArg(order(Syntax::OrderOp::Ge))});
  const E premise = E::App(Syntax::Provenance{}, fn(BuiltinFunction::And()),
                           {explicitArg(order(Syntax::OrderOp::Le)), explicitArg(order(Syntax::OrderOp::Lt))});
  EXPECT_EQ(pushNegationInwards(dl2(), at(1, 1), impl), premise);
}

// `not (xs == ys)` is `xs != ys` with `!=` on the elements, also for
// vectors of vectors, whose element comparison is itself a vector one.
TEST(Negation, VectorComparisonsSwapWithTheirElementComparison) {
  using F = Libraries::StandardLibrary::StdLibFunction;
  const auto vectorComparison = [](F f, E element) {
    return app(stdlib(f), {instanceArg(std::move(element)), explicitArg(var(0)), explicitArg(var(1))});
  };
  EXPECT_EQ(pushNegationInwards(dl2(), at(1, 1), vectorComparison(F::StdEqualsVector, equals(Syntax::EqualityOp::Eq))),
            vectorComparison(F::StdNotEqualsVector, equals(Syntax::EqualityOp::Neq)));
  const auto nested = [&](F outer, F inner, Syntax::EqualityOp op) {
    return vectorComparison(outer, app(stdlib(inner), {instanceArg(equals(op))}));
  };
  EXPECT_EQ(pushNegationInwards(dl2(), at(1, 1),
                                nested(F::StdNotEqualsVector, F::StdNotEqualsVector, Syntax::EqualityOp::Neq)),
            nested(F::StdEqualsVector, F::StdEqualsVector, Syntax::EqualityOp::Eq));
}

// A call of a function under a negation calls its negated copy, made once
// (without the property annotation) just before the first declaration that
// needs it; an implication becomes the disjunction of the negated premise
// and the conclusion.
TEST(Negation, FunctionsAreNegatedByTheirCopies) {
  using Syntax::Annotation;
  const auto function = [](const char* name, std::vector<Annotation> annotations, E body) {
    return Syntax::Decl<Expr::DeBruijn::Ix, Builtin>{
        Syntax::DefFunction<E>{Syntax::Provenance{}, Syntax::Identifier{Syntax::Module::User, name},
                               std::move(annotations), var(0), std::move(body)}};
  };
  const auto lam = [](E body) {
    return E::Lam(
        Syntax::Provenance{},
        Syntax::mkBinder(Syntax::Provenance{}, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName("x"), true},
                         Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, var(0)),
        std::move(body));
  };
  const auto call = [&](const char* f) { return app(user(f), {explicitArg(var(0))}); };
  const auto notE = [](E e) { return app(fn(BuiltinFunction::Not()), {explicitArg(std::move(e))}); };
  const auto bin = [](BuiltinFunction f, E x, E y) {
    return app(fn(f), {explicitArg(std::move(x)), explicitArg(std::move(y))});
  };
  const Prog prog{{
      function("low", {Annotation::AnnProperty, Annotation::AnnNoInline}, lam(order(Syntax::OrderOp::Le))),
      function("p", {Annotation::AnnProperty}, bin(BuiltinFunction::And(), notE(call("low")), notE(call("low")))),
      function("q", {Annotation::AnnProperty},
               bin(BuiltinFunction::Implies(), call("low"), order(Syntax::OrderOp::Ge))),
  }};
  const Prog expected{{
      prog.decls[0],
      function("not-low", {Annotation::AnnNoInline}, lam(order(Syntax::OrderOp::Gt))),
      function("p", {Annotation::AnnProperty}, bin(BuiltinFunction::And(), call("not-low"), call("not-low"))),
      function("q", {Annotation::AnnProperty}, bin(BuiltinFunction::Or(), call("not-low"), order(Syntax::OrderOp::Ge))),
  }};
  EXPECT_EQ(removeNegations(dl2(), prog), expected);
}

// What cannot be negated: a logic with a negation of its own applies it
// there; DL2Loss keeps an implication with such a premise for its own
// implication.
TEST(Negation, WhatCannotBeNegated) {
  EXPECT_EQ(pushNegationInwards(godel(), at(2, 1), var(0)),
            E::App(at(2, 1), fn(BuiltinFunction::Not(), at(2, 1)), {Syntax::explicitArg(var(0), at(2, 1))}));
  const E impl = app(fn(BuiltinFunction::Implies()), {explicitArg(var(0)), explicitArg(order(Syntax::OrderOp::Le))});
  const Prog prog{{Syntax::DefFunction<E>{at(5, 1), Syntax::Identifier{Syntax::Module::User, "p"}, {}, var(0), impl}}};
  EXPECT_EQ(removeNegations(dl2(), prog), prog);
}

TEST(Negation, UnsupportedOperandIsReportedAtTheNot) {
  const auto err = errorOf([] { pushNegationInwards(dl2(), at(3, 7), var(0)); });
  const auto* e = err.get_if<Compile::Error::UnsupportedNegatedOperation>();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->logic, Backend::Prelude::DifferentiableLogicID::DL2Loss);
  EXPECT_EQ(e->provenance, at(3, 7));
}

// A `not` used as a value (`map not v` in a program built by hand: the
// parser always gives `not` its operand) has no operand to push the
// negation into; it is reported at its own position, never read past.
TEST(Negation, BareNotIsReportedAtItsPosition) {
  const E body = E::App(Syntax::Provenance{}, fn(BuiltinFunction::MapVector()),
                        {explicitArg(fn(BuiltinFunction::Not(), at(5, 15))), explicitArg(var(0))});
  const Syntax::Prog<Expr::DeBruijn::Ix, Builtin> prog{
      {Syntax::DefFunction<E>{at(5, 1), Syntax::Identifier{Syntax::Module::User, "flags"}, {}, var(0), body}}};
  const auto err = errorOf([&] { removeNegations(dl2(), prog); });
  const auto* e = err.get_if<Compile::Error::UnsupportedNegatedOperation>();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->provenance, at(5, 15));
  // A logic that translates negation leaves the program as it is.
  const auto& godel =
      Backend::LossFunction::Logics::implementationOf(Backend::Prelude::DifferentiableLogicID::GodelLoss);
  EXPECT_EQ(removeNegations(godel, prog), prog);
}

}  // namespace
