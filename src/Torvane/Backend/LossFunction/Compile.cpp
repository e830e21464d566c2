/*
 * Turns a program over the standard builtins into one over the loss builtins of a chosen logic.
 * `compile` looks up the logic's record, lets `removeNegations` rewrite each `not` if the record
 * asks for it, re-checks the result against the logic's instance table and then resolves the
 * instances. The negation step has to come first, because such a logic offers no translation of
 * `not` for the later steps to use. `pushNegationInwards` rewrites by structural recursion, and a
 * form it has no rule for ends the pass with a compile error. Instance tables are cached per logic
 * and shared by later calls.
 */
#include "Torvane/Backend/LossFunction/Compile.hpp"

#include <array>
#include <memory>

#include "Torvane/Backend/LossFunction/TypeSystem.hpp"
#include "Torvane/Backend/LossFunction/TypeSystem/InstanceBuiltins.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Prelude/Traversals.hpp"
#include "Torvane/Compile/Type/Subsystem.hpp"
#include "Torvane/Expr/BuiltinPatterns.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"
#include "Torvane/Prelude/Stack.hpp"

namespace Torvane::Backend::LossFunction::Compile {

namespace {

using Syntax::Builtin;
using Syntax::BuiltinFunction;
using E = Syntax::Expr<Ix, Builtin>;
using A = Syntax::Arg<Ix, Builtin>;
namespace P = Expr::BuiltinPatterns;
namespace StdLib = Libraries::StandardLibrary;
using Backend::Prelude::DifferentiableLogicID;

// Callers pass the position of the `not` itself, not of the subexpression where pushing got stuck,
// so the user is pointed at the negation they wrote.
[[noreturn]] void unsupported(const Logics::DifferentialLogicImplementation& logic, const Syntax::Provenance& p) {
  Torvane::Compile::Error::throwCompileError(Torvane::Compile::Error::UnsupportedNegatedOperation{logic.logicID, p});
}

// The negation of a comparison on a total order, with the operands left in place: not (x <= y) is
// x > y, so both the direction and the strictness change. Mapping Le to Ge would be the converse,
// which is a different thing and wrong on ties.
Syntax::OrderOp complement(Syntax::OrderOp op) {
  switch (op) {
  case Syntax::OrderOp::Le: return Syntax::OrderOp::Gt;
  case Syntax::OrderOp::Lt: return Syntax::OrderOp::Ge;
  case Syntax::OrderOp::Ge: return Syntax::OrderOp::Lt;
  case Syntax::OrderOp::Gt: return Syntax::OrderOp::Le;
  }
  return op;
}

// The identifier is allocated once and never freed, so the returned reference stays valid for the
// whole run, static destruction included.
const Syntax::Identifier& equalsVectorId() {
  static const auto* const id = new Syntax::Identifier(StdLib::identifierOf(StdLib::StdLibFunction::StdEqualsVector));
  return *id;
}
const Syntax::Identifier& notEqualsVectorId() {
  static const auto* const id = new Syntax::Identifier(StdLib::identifierOf(StdLib::StdLibFunction::StdNotEqualsVector));
  return *id;
}

// The builtin function at the head of an application, with the application.
std::pair<const Syntax::AppExpr<Ix, Builtin>*, const BuiltinFunction*> functionApp(const E& e) {
  // The second pointer is the one to test: when it is set the first is set too, but an application
  // of a builtin that is not a function gives an application with a null function. Both pointers
  // refer into e and must not outlive it.
  auto app = e.asApp();
  if (!app) return {nullptr, nullptr};
  auto head = app->fun.asBuiltin();
  if (!head) return {nullptr, nullptr};
  return {app, head->builtin.asFunction()};
}

E fnNode(const Syntax::Provenance& p, const BuiltinFunction& f) { return E::Builtin(p, Builtin(f)); }

} // namespace

// The rules are tried in order and the first match returns, so a form that fails a rule's argument
// count goes on to the later rules and in the end to the error. For example, not (x <= 1 => y < 2)
// meets rule 7, keeps x <= 1, and recurses into y < 2 by rule 2, giving x <= 1 and y >= 2. p is
// handed down unchanged through the recursion because it is needed only for the error.
E pushNegationInwards(const Logics::DifferentialLogicImplementation& logic, const Syntax::Provenance& p, const E& e) {
  // Negates every argument and keeps its provenance, visibility and relevance. This suits only
  // `and` and `or`, whose arguments are all propositions; `implies` and conditionals pick their
  // arguments one by one below.
  const auto negatedArgs = [&](const std::vector<A>& args) {
    std::vector<A> out;
    out.reserve(args.size());
    for (const A& a : args) out.push_back(A{a.provenance, a.visibility, a.relevance, pushNegationInwards(logic, p, a.expr)});
    return out;
  };
  // 1. Boolean literals.
  if (auto lit = e.asBuiltin()) {
    if (const auto* c = lit->builtin.asConstructor(); c && c->kind() == Syntax::BuiltinConstructor::Kind::LBool)
      return E::Builtin(e.provenance(), Builtin(Syntax::BuiltinConstructor::LBool(!c->boolValue())));
  }
  auto [app, f] = functionApp(e);
  if (f) {
    const Syntax::Provenance& a = e.provenance();
    using K = BuiltinFunction::Kind;
    switch (f->kind()) {
    // Only the function at the head changes. The operands are numbers or indices rather than
    // propositions, so they are passed on without recursion.
    case K::Order:  // 2.
      return E::App(a, fnNode(a, BuiltinFunction::Order(f->orderDomain(), complement(f->orderOp()))), app->args);
    case K::Equals: {  // 3.
      const auto op = f->equalityOp() == Syntax::EqualityOp::Eq ? Syntax::EqualityOp::Neq : Syntax::EqualityOp::Eq;
      return E::App(a, fnNode(a, BuiltinFunction::Equals(f->equalityDomain(), op)), app->args);
    }
    // Two negations cancel, so the inner argument is returned as it stands, without being pushed
    // into.
    case K::Not:  // 4.
      if (app->args.size() == 1) return app->args[0].expr;
      break;
    default: break;
    }
  }
  // 5, 6. Quantifiers swap.
  if (auto m = P::ForallExpr::match(e)) {
    // not (forall x. x <= 1) becomes exists x. x > 1. The binder is reused and there is still
    // exactly one around the body, so the de Bruijn indices inside need no shifting.
    auto& [q, binder, body] = *m;
    return P::ExistsExpr::build<Ix>(q, binder, pushNegationInwards(logic, p, body));
  }
  if (auto m = P::ExistsExpr::match(e)) {
    auto& [q, binder, body] = *m;
    return P::ForallExpr::build<Ix>(q, binder, pushNegationInwards(logic, p, body));
  }
  if (f) {
    const Syntax::Provenance& a = e.provenance();
    using K = BuiltinFunction::Kind;
    switch (f->kind()) {
    case K::Implies:  // 7. not (x => y) is x and not y.
      // x => y means (not x) or y, so its negation keeps x positive and negates y alone. The
      // arguments are copied first because e is read-only and may be shared.
      if (app->args.size() == 2) {
        std::vector<A> args{app->args[0], app->args[1]};
        args[1].expr = pushNegationInwards(logic, p, args[1].expr);
        return E::App(a, fnNode(a, BuiltinFunction::And()), std::move(args));
      }
      break;
    // De Morgan's laws: the connective turns into its dual and each operand is negated in its
    // place, so not (a and b) becomes (not a) or (not b).
    case K::Or: return E::App(a, fnNode(a, BuiltinFunction::And()), negatedArgs(app->args));  // 8.
    case K::And: return E::App(a, fnNode(a, BuiltinFunction::Or()), negatedArgs(app->args));  // 9.
    default: break;
    }
  }
  // 10. Conditionals keep their condition and negate both branches.
  if (auto m = P::IfExpr::match(e)) {
    // The arguments are the condition, the then branch and the else branch, in that order.
    // Negating the condition as well would select the other branch and change the meaning: not (if
    // c then a else b) equals if c then not a else not b. The result type is still the same, so it
    // is reused.
    auto& [q, type, args] = *m;
    if (args.size() == 3) {
      std::vector<A> branches{args[0], args[1], args[2]};
      branches[1].expr = pushNegationInwards(logic, p, branches[1].expr);
      branches[2].expr = pushNegationInwards(logic, p, branches[2].expr);
      return P::IfExpr::build<Ix>(q, type, std::move(branches));
    }
  }
  // 11. Vector equality and inequality of the standard library. Instance
  // resolution may leave the function applied in two steps (its implicit
  // arguments, then the vectors), so the head is found through nested
  // applications and the arguments are kept in order in one application.
  if (auto outer = e.asApp()) {
    // The spine lists applications from the outermost inwards, so its last entry is the one
    // applied directly to the head.
    std::vector<const Syntax::AppExpr<Ix, Builtin>*> spine{outer};
    while (auto inner = spine.back()->fun.asApp()) spine.push_back(inner);
    const E& head = spine.back()->fun;
    if (auto v = head.asFreeVar(); v && (v->identifier == equalsVectorId() || v->identifier == notEqualsVectorId())) {
      std::vector<A> args;
      // Walking the spine backwards restores the written order: for (f i) u v the spine holds [u
      // v] and then [i], and the reversed walk collects i, u, v.
      for (auto it = spine.rbegin(); it != spine.rend(); ++it) args.insert(args.end(), (*it)->args.begin(), (*it)->args.end());
      // The argument list goes to the opposite function unchanged, which relies on both library
      // functions taking the same parameters in the same order.
      const Syntax::Identifier& flipped = v->identifier == equalsVectorId() ? notEqualsVectorId() : equalsVectorId();
      return E::App(e.provenance(), E::FreeVar(head.provenance(), flipped), std::move(args));
    }
  }
  // Reached by, among others, a bound variable or a call to a function other than the two above,
  // since neither has an inner structure to push the negation into.
  unsupported(logic, p);  // 12.
}

Syntax::Prog<Ix, Builtin> removeNegations(const Logics::DifferentialLogicImplementation& logic,
                                          const Syntax::Prog<Ix, Builtin>& prog) {
  // A logic with its own translation of `not` keeps its negations, and the program is returned as
  // a copy without being traversed.
  if (!std::holds_alternative<Logics::TryToEliminate>(logic.compileNot)) return prog;
  const auto update = [&logic](const Syntax::Provenance& p1, const Syntax::Provenance& p2, const Builtin& b,
                               std::vector<A> args) -> E {
    if (const auto* f = b.asFunction(); f && f->kind() == BuiltinFunction::Kind::Not) {
      // A `not` used as a value, without its argument, has nothing to be
      // pushed into: it is reported like any other negation that cannot be
      // removed, at its own position.
      if (args.empty()) unsupported(logic, p2);
      // The `not` node disappears here: its argument comes back negated in place of the whole
      // application.
      return pushNegationInwards(logic, p2, args[0].expr);
    }
    // Any other builtin is rebuilt with the arguments it was given, so nothing but negations is
    // rewritten.
    return Syntax::normAppList(p1, E::Builtin(p2, b), std::move(args));
  };
  // The traversal and the pushing both recurse as deep as the expressions are nested, which could
  // exhaust an ordinary stack on a large program.
  return Torvane::Prelude::runOnBigStack([&] {
    return Syntax::traverseDecls(
        [&](const Syntax::Decl<Ix, Builtin>& d) {
          return Syntax::traverseDecl([&](const E& e) { return Torvane::Compile::Prelude::traverseBuiltinsM<Builtin>(update, e); },
                                      d);
        },
        prog);
  });
}

namespace {

const TypeSystem::InstanceBuiltins::LossInstanceCandidates& instancesOf(const Logics::DifferentialLogicImplementation& logic) {
  // One table per logic, built on first use and kept for the run (never
  // destroyed, like the records it is built from).
  static std::array<const TypeSystem::InstanceBuiltins::LossInstanceCandidates*, 7> tables{};
  // The logic's id is the only key, so a second record carrying the same id would be given the
  // table built from the first. The array must stay longer than the highest id value when a logic
  // is added.
  auto& slot = tables[static_cast<std::size_t>(logic.logicID)];
  if (!slot) slot = new TypeSystem::InstanceBuiltins::LossInstanceCandidates(TypeSystem::InstanceBuiltins::lossBuiltinInstances(logic));
  return *slot;
}

} // namespace

Syntax::Prog<Ix, LossBuiltin> compile(Torvane::Prelude::Logger& logger, DifferentiableLogicID logicID,
                                      const Syntax::Prog<Ix, Builtin>& prog) {
  using Torvane::Prelude::Doc;
  using Torvane::Prelude::LoggingLevel;
  return Torvane::Prelude::logCompilerPass(logger, LoggingLevel::MinDetail, Doc("compilation to loss functions"), [&] {
    // Looking up the record first means that a logic without an implementation is refused before
    // any work is done on the program.
    const Logics::DifferentialLogicImplementation& logic = Logics::implementationOf(logicID);
    const Syntax::Prog<Ix, Builtin> positive = removeNegations(logic, prog);
    // The subsystem reports failure through this handler, whose result type is that of a checked
    // program. It throws instead of returning, so `checked` below is only ever a program that
    // passed.
    const Torvane::Compile::Type::Subsystem::FailureHandler<LossBuiltin> raise =
        [](const Torvane::Compile::Error::CompileError& e) -> Syntax::Prog<Ix, LossBuiltin> {
      throw Torvane::Compile::Error::CompileErrorException(e);
    };
    const Syntax::Prog<Ix, LossBuiltin> checked =
        Torvane::Compile::Type::Subsystem::typeCheckWithSubsystem<LossBuiltin>(logger, instancesOf(logic), raise, positive);
    // Resolution needs the instance arguments that the re-check has put in, so it cannot run on
    // `positive` directly.
    return Torvane::Compile::Type::Subsystem::resolveInstanceArguments<LossBuiltin>(logger, checked);
  });
}

} // namespace Torvane::Backend::LossFunction::Compile
