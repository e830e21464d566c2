// Negations pushed inwards for a logic that cannot translate them (DL2Loss).
#include <gtest/gtest.h>

#include "Torvane/Backend/LossFunction/Compile.hpp"
#include "Torvane/Compile/Error.hpp"

namespace {

using namespace Torvane;
using Backend::LossFunction::Compile::pushNegationInwards;
using Backend::LossFunction::Compile::removeNegations;
using Syntax::Builtin;
using Syntax::BuiltinFunction;
using E = Syntax::Expr<Expr::DeBruijn::Ix, Builtin>;
using A = Syntax::Arg<Expr::DeBruijn::Ix, Builtin>;

Syntax::Provenance at(std::int32_t line, std::int32_t column) {
  return Syntax::Provenance{Syntax::Range{{line, column}, {line, column + 2}}, Syntax::Module::User};
}
A explicitArg(E e) { return A{Syntax::Provenance{}, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, std::move(e)}; }
E fn(const BuiltinFunction& f, const Syntax::Provenance& p = {}) { return E::Builtin(p, Builtin(f)); }
E var(std::int64_t i) { return E::BoundVar(Syntax::Provenance{}, Expr::DeBruijn::Ix(i)); }
E order(Syntax::OrderOp op) {
  return E::App(Syntax::Provenance{}, fn(BuiltinFunction::Order(Syntax::OrderDomain::OrderRat, op)),
                {explicitArg(var(0)), explicitArg(var(1))});
}

const auto& dl2() { return Backend::LossFunction::Logics::implementationOf(Backend::Prelude::DifferentiableLogicID::DL2Loss); }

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
  const auto& godel = Backend::LossFunction::Logics::implementationOf(Backend::Prelude::DifferentiableLogicID::GodelLoss);
  EXPECT_EQ(removeNegations(godel, prog), prog);
}

} // namespace
