/*
 * Builds the table in which instance solving looks up the candidates for a goal, for one logic.
 * `entries` lists pairs of an instance's type and its solution, written in the DSL, with
 * `connectiveGroup` and `quantifierEntry` supplying the repetitive ones. `lossBuiltinInstances`
 * then makes each pair a candidate and files it under the key of its head. The order of appending
 * matters, because filing reverses it within a key.
 */
#include "Torvane/Backend/LossFunction/TypeSystem/InstanceBuiltins.hpp"

#include <utility>
#include <vector>

#include "Torvane/Compile/Type/Constraint/Core.hpp"
#include "Torvane/Expr/BuiltinInterface/Builders.hpp"
#include "Torvane/Expr/DSL.hpp"

namespace Torvane::Backend::LossFunction::TypeSystem::InstanceBuiltins {

namespace {

namespace DSL = Expr::DSL;
namespace BI = Expr::BuiltinInterface;
using B = Core::LossBuiltin;
using E = Core::LossDSL;
using Syntax::BuiltinFunction;
using Syntax::BuiltinType;
using Syntax::EqualityOp;
using Syntax::OrderOp;
using Syntax::Quantifier;

using Entry = std::pair<E, E>;

E tBool() { return BI::tBool<B>(); }
E fn(const BuiltinFunction& f) { return BI::builtinFunction<B>(f); }

// The four instances of a connective C: both operands standard gives the
// standard operation; otherwise the result is the logic's truth type, a
// standard operand first turned into T or F.
template <class Class>
void connectiveGroup(std::vector<Entry>& out, Class cls, const BuiltinFunction& standard, const E& op,
                     const Logics::DifferentialLogicImplementation& logic) {
  // Copies, since the lambdas below capture them by value and so don't depend on `logic` outliving
  // this call.
  const E b = logic.compileBool;
  const E t = logic.compileTrue;
  const E f = logic.compileFalse;
  // The condition has to be a standard boolean, so this is applied just to the operand typed
  // `Bool`. Both branches have type `b`, which makes the result a valid argument of `op`.
  const auto toTruth = [b, t, f](E x) { return BI::ite<B>(b, std::move(x), t, f); };
  out.emplace_back(cls(tBool(), tBool(), tBool()), fn(standard));
  // For example, `x and True` with `x` of type `b` becomes `op x (if True then t else f)`, which
  // evaluates as `op x t`.
  out.emplace_back(cls(b, tBool(), b), DSL::explLam<B>("x", b, [b, op, toTruth](E x) {
                     return DSL::explLam<B>("y", tBool(), [op, toTruth, x](E y) { return DSL::explApp<B>(op, {x, toTruth(y)}); });
                   }));
  // The operands keep their places, because `op` may be an implication, where swapping them
  // changes the meaning.
  out.emplace_back(cls(tBool(), b, b), DSL::explLam<B>("x", tBool(), [b, op, toTruth](E x) {
                     return DSL::explLam<B>("y", b, [op, toTruth, x](E y) { return DSL::explApp<B>(op, {toTruth(x), y}); });
                   }));
  out.emplace_back(cls(b, b, b), op);
}

// {t : Type} -> HasQuant q (t -> B) B, solved by \(t : Type) -> translation.
Entry quantifierEntry(Quantifier q, const E& b, const E& translation) {
  // The solution must bind `t` although it ignores it: the instance's type starts with that
  // binder, and the solution has to match it.
  return {DSL::forAll<B>("t", DSL::type0<B>(), [q, b](E t) { return Core::hasQuant(q, DSL::arrow<B>(t, b), b); }),
          DSL::explLam<B>("t", DSL::type0<B>(), [translation](E) { return translation; })};
}

std::vector<Entry> entries(const Logics::DifferentialLogicImplementation& logic) {
  const E b = logic.compileBool;
  const E rat = BI::tRat<B>();
  std::vector<Entry> out;
  out.emplace_back(Core::isBoolType(tBool()), BI::tUnit<B>());
  out.emplace_back(Core::isBoolType(b), BI::tUnit<B>());
  out.emplace_back(Core::hasBoolLiteral(true, tBool()), BI::boolLit<B>(true));
  out.emplace_back(Core::hasBoolLiteral(false, tBool()), BI::boolLit<B>(false));
  out.emplace_back(Core::hasBoolLiteral(true, b), logic.compileTrue);
  out.emplace_back(Core::hasBoolLiteral(false, b), logic.compileFalse);
  out.emplace_back(Core::hasRatEq(EqualityOp::Eq, rat, rat, b), logic.compileEq);
  out.emplace_back(Core::hasRatEq(EqualityOp::Neq, rat, rat, b), logic.compileNeq);
  out.emplace_back(Core::hasRatOrder(OrderOp::Le, rat, rat, b), logic.compileLe);
  out.emplace_back(Core::hasRatOrder(OrderOp::Lt, rat, rat, b), logic.compileLt);
  out.emplace_back(Core::hasRatOrder(OrderOp::Ge, rat, rat, b), logic.compileGe);
  out.emplace_back(Core::hasRatOrder(OrderOp::Gt, rat, rat, b), logic.compileGt);
  connectiveGroup(out, [](E x, E y, E z) { return Core::hasAnd(x, y, z); }, BuiltinFunction::And(), logic.compileAnd, logic);
  connectiveGroup(out, [](E x, E y, E z) { return Core::hasOr(x, y, z); }, BuiltinFunction::Or(), logic.compileOr, logic);
  connectiveGroup(out, [](E x, E y, E z) { return Core::hasImplies(x, y, z); }, BuiltinFunction::Implies(),
                  logic.compileImplies, logic);
  // A negation has one operand, so there are two instances and no mixed ones. If the logic holds
  // another alternative, even the standard instance is left out and a `HasNot` goal finds no
  // candidates.
  if (const auto* unary = std::get_if<Logics::UnaryNot>(&logic.compileNot)) {
    out.emplace_back(Core::hasNot(tBool(), tBool()), fn(BuiltinFunction::Not()));
    out.emplace_back(Core::hasNot(b, b), unary->translation);
  }
  out.push_back(quantifierEntry(Quantifier::Forall, b, logic.compileForall));
  out.push_back(quantifierEntry(Quantifier::Exists, b, logic.compileExists));
  out.emplace_back(Core::validPropertyBaseType(b), BI::unitLit<B>());
  return out;
}

} // namespace

LossInstanceCandidates lossBuiltinInstances(const Logics::DifferentialLogicImplementation& logic) {
  namespace Frame = ::Torvane::Compile::Type::Constraint::Core;
  LossInstanceCandidates table;
  // With negation, 29 entries fall under 16 keys: an operator, quantifier or literal value is part
  // of its key, so `Le` and `Lt` don't share a list, while the four instances of `and` do.
  for (const Entry& e : entries(logic)) {
    auto [key, candidate] = Frame::extractHeadFromInstanceCandidate<B>(Frame::mkCandidate<B>(e));
    auto& list = table[key];
    // Inserting in front puts the last entry first: for `and`, the instance with `b` throughout
    // leads and the all-`Bool` one comes last.
    list.insert(list.begin(), std::move(candidate));
  }
  return table;
}

} // namespace Torvane::Backend::LossFunction::TypeSystem::InstanceBuiltins
