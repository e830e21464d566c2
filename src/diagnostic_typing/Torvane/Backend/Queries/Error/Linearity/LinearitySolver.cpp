/*
 * Decides linearity goals by computing with their arguments. A goal is dispatched on its relation
 * to a rule, which unifies the last argument with the result, blocks while an argument it needs is
 * unsolved, or leaves a smaller subgoal. The arithmetic functions at the end give the result for
 * two known linearities and build the source that a later error explains.
 */
#include "Torvane/Backend/Queries/Error/Linearity/LinearitySolver.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "Torvane/Backend/Queries/Error/Linearity.hpp"
#include "Torvane/Backend/Queries/Error/RelationSolver.hpp"

namespace Torvane::Backend::Queries::Error::Linearity::LinearitySolver {

namespace {

using namespace Core;
using B = LinearityBuiltin;
using Rule = RelationSolver::Rule<B>;
using V = Rule::V;
using Progress = Rule::Progress;
using RelationSolver::isMeta;

using Operation = Linearity (*)(const Syntax::Provenance&, const Linearity&, const Linearity&);

// The rule shared by the four arithmetic relations.
Progress arithmeticRule(const Rule& r, const std::vector<V>& args, Operation op, bool firstNeutral, bool secondNeutral) {
  // The rules rely on `malformed()` not returning: the arguments are indexed and optionals
  // dereferenced right after such checks.
  if (args.size() != 3) r.malformed();
  const V& x = args[0];
  const V& y = args[1];
  const V& res = args[2];
  const std::optional<Linearity> l1 = VLinearityExpr::match(x);
  const std::optional<Linearity> l2 = VLinearityExpr::match(y);
  const auto isConstant = [](const std::optional<Linearity>& l) { return l && l->value.index() == 0; };
  // The original provenance goes into any new non-linear source, so the explanation points at the
  // operation itself.
  if (l1 && l2) return r.progress({r.unify(res, VLinearityExpr::build(op(r.k.contextOf.originalProvenance, *l1, *l2)))});
  // A neutral `Constant` settles the goal while the other operand is still unsolved: for
  // `MulLinearity Constant ?y ?r`, `?y` and `?r` are unified without waiting for either.
  if (firstNeutral && isConstant(l1)) return r.progress({r.unify(y, res)});
  if (secondNeutral && isConstant(l2)) return r.progress({r.unify(x, res)});
  return r.blockOnEither(x, y);
}

// The greatest linearity, of functions too. A function
// joined with a linearity (a conditional between functions under a
// condition of that linearity) is a function whose results have at least
// that linearity: its domain, and its result joined with the linearity.
Progress maxRule(const Rule& r, const std::vector<V>& args) {
  if (args.size() == 3) {
    const V& x = args[0];
    const V& y = args[1];
    const B max = relationBuiltin(LinearityRelation::MaxLinearity());
    // Function pairs are tried first; what follows handles a function on one side only.
    if (std::optional<Progress> joined = r.joinFunctions(x, y, args[2], max)) return std::move(*joined);
    const bool xFunction = x.asPi() != nullptr;
    const V& function = xFunction ? x : y;
    const V& other = xFunction ? y : x;
    const std::optional<Linearity> l = VLinearityExpr::match(other);
    // A `Constant` is left to the arithmetic rule, where it is neutral and the function becomes
    // the result unchanged.
    if (function.asPi() && l && !std::holds_alternative<Constant>(l->value)) {
      const auto* pi = function.asPi();
      V result = r.freshType();
      // Joining `Linear -> Constant` with `Linear` gives `Linear -> r` and the subgoal
      // `MaxLinearity Constant Linear r`, which makes `r` `Linear`. The operands keep their order
      // because a tie keeps the first one's provenance.
      return r.progress({r.unify(args[2], V::VPi(pi->binder, result)),
                         r.subGoal(max, xFunction ? std::vector<V>{pi->body, other, result}
                                             : std::vector<V>{other, pi->body, result})});
    }
  }
  return arithmeticRule(r, args, &maxLinearity, true, true);
}

Progress functionRule(const Rule& r, const std::vector<V>& args, const Syntax::FunctionPosition& pos) {
  if (args.size() != 2) r.malformed();
  const V& x = args[0];
  if (isMeta(x)) return r.blockOn(x);
  // A function passed to a function (or returned by one) keeps its type of
  // linearities: callers and body see the same one. Only a value's
  // linearity records the position it passed through.
  if (x.asPi()) return r.progress({r.unify(args[1], x)});
  const std::optional<Linearity> l = VLinearityExpr::match(x);
  if (!l) r.malformed();
  const Syntax::Provenance& c = r.k.contextOf.creationProvenance;
  // Only `Linear` gains a link; `Constant` and `NonLinear` pass through unchanged, so a non-linear
  // source still names the original operation.
  const Linearity passed = mapLinearityProvenance(
      [&](const LinearityProvenance& p) { return mkLinFunctionProvenance(c, p, pos); }, *l);
  return r.progress({r.unify(args[1], VLinearityExpr::build(passed))});
}

Progress quantifierRule(const Rule& r, const std::vector<V>& args) {
  if (args.size() != 2) r.malformed();
  const V& f = args[0];
  if (isMeta(f)) return r.blockOn(f);
  const auto* pi = f.asPi();
  if (!pi) r.malformed();
  const std::optional<Syntax::Name> name = Syntax::nameOf(pi->binder);
  if (!name) Syntax::developerError(std::string("Binder unexpectedly does not appear to have a name"));
  // The variable is `Linear` under its own name, which is why an unnamed binder is an error. Both
  // quantifiers are treated alike.
  const Linearity variable = mkLinear(LinearityProvenance{QuantifiedVariableProvenance{pi->binder.provenance, *name}});
  // Two results come from one goal: the binder's type becomes the variable's linearity, and the
  // whole quantifier takes the linearity of the body.
  return r.progress({r.unify(pi->binder.type, VLinearityExpr::build(variable)), r.unify(args[1], pi->body)});
}

} // namespace

// On a tie the first operand wins, but two `NonLinear` values of different kinds compare as less
// in either order, so there the second wins.
Linearity maxLinearity(const Syntax::Provenance&, const Linearity& l1, const Linearity& l2) {
  return compareLinearity(l1, l2) == std::strong_ordering::less ? l2 : l1;
}

Linearity mulLinearity(const Syntax::Provenance& o, const Linearity& l1, const Linearity& l2) {
  if (std::holds_alternative<Constant>(l1.value)) return l2;
  if (std::holds_alternative<Constant>(l2.value)) return l1;
  if (std::holds_alternative<NonLinear>(l1.value)) return l1;
  if (std::holds_alternative<NonLinear>(l2.value)) return l2;
  // Both operands must be `Linear` by now, since the tests above returned for the other cases, so
  // neither `std::get` can throw.
  return mkNonLinear(LinearTimesLinear{o, std::get<Linear>(l1.value).provenance, std::get<Linear>(l2.value).provenance});
}

Linearity divLinearity(const Syntax::Provenance& o, const Linearity& l1, const Linearity& l2) {
  if (std::holds_alternative<Constant>(l2.value)) return l1;
  // A linear denominator is non-linear whatever the numerator, even a `Constant`; a numerator that
  // was already `NonLinear` loses its source to this one.
  if (const auto* q = std::get_if<Linear>(&l2.value)) return mkNonLinear(DivideByLinear{o, q->provenance});
  return l2;
}

Linearity powLinearity(const Syntax::Provenance& o, const Linearity& l1, const Linearity& l2) {
  // The base is tested first, so `Linear` to the power `Linear` is reported as `PowLinearBase`. A
  // constant exponent does not help, which is why neither operand is neutral in the dispatch
  // below.
  if (const auto* p = std::get_if<Linear>(&l1.value)) return mkNonLinear(PowLinearBase{o, p->provenance});
  if (const auto* q = std::get_if<Linear>(&l2.value)) return mkNonLinear(PowLinearExponent{o, q->provenance});
  // No operand is `Linear` here, so this yields the first `NonLinear` one, or `Constant` when both
  // are constant.
  return std::holds_alternative<NonLinear>(l1.value) ? l1 : l2;
}

// The candidate table is ignored: a goal is decided by its relation's rule, not by searching
// instances.
void solveLinearityConstraint(Rule::TC& tc, const Compile::Type::Monad::Class::InstanceCandidates<B>&,
                              const Rule::K& k0) {
  RelationSolver::solveRelationConstraint<LinearityRelation, Rule>(
      tc, k0, [](const Rule& rule, const LinearityRelation& relation, const std::vector<V>& args) -> Progress {
        using RK = LinearityRelation::Kind;
        switch (relation.kind()) {
        case RK::MaxLinearity: return maxRule(rule, args);
        case RK::MulLinearity: return arithmeticRule(rule, args, &mulLinearity, true, true);
        // Only the denominator is neutral: `x / Constant` is `x`, while `Constant / Linear` is
        // `NonLinear`, so a constant numerator must wait for the denominator.
        case RK::DivLinearity: return arithmeticRule(rule, args, &divLinearity, false, true);
        case RK::PowLinearity: return arithmeticRule(rule, args, &powLinearity, false, false);
        case RK::FunctionLinearity: return functionRule(rule, args, relation.position());
        case RK::QuantifierLinearity: return quantifierRule(rule, args);
        }
        rule.malformed();
      });
}

} // namespace Torvane::Backend::Queries::Error::Linearity::LinearitySolver
