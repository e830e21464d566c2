/*
 * Decides one polarity constraint at a time: the shared frame splits the goal into a relation and
 * its explicit arguments, and solveRule picks a case by the relation's kind. A case checks the
 * argument count, waits while an input it needs is still a meta, then computes a polarity and
 * unifies it with the last argument, the relation's result. Results combine through
 * joinPolarities, addQuantifier and flip, which build new polarities and leave their inputs
 * unchanged. Nothing is kept between constraints; unfinished work goes back to the checker as
 * blocked or new constraints.
 */
#include "Torvane/Backend/Queries/Error/Polarity/PolaritySolver.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "Torvane/Backend/Queries/Error/Errors.hpp"
#include "Torvane/Backend/Queries/Error/Polarity.hpp"
#include "Torvane/Backend/Queries/Error/RelationSolver.hpp"

namespace Torvane::Backend::Queries::Error::Polarity::PolaritySolver {

namespace {

using namespace Core;
using B = PolarityBuiltin;
using V = RelationSolver::Rule<B>::V;
using Progress = RelationSolver::Rule<B>::Progress;
using Syntax::Quantifier;
using RelationSolver::isMeta;
namespace Solve = Compile::Type::Constraint::Core;

Quantifier opposite(Quantifier q) { return q == Quantifier::Forall ? Quantifier::Exists : Quantifier::Forall; }

// A polarity flipped by a construct: the quantifiers swap kinds and every
// chain gains the link L.
template <class L>
Polarity flip(const Polarity& p, L link) {
  // Under a negation, for example, a Forall with chain c becomes an Exists whose chain is the new
  // link around c.
  if (const auto* q = std::get_if<Quantified>(&p.value)) return mkQuantified(opposite(q->quantifier), link(q->provenance));
  // mkMixedParallel takes the Forall chain first, so the old Exists chain moves into that place
  // and the old Forall chain into the second.
  if (const auto* m = std::get_if<MixedParallel>(&p.value))
    return mkMixedParallel(link(m->existsProvenance), link(m->forallProvenance));
  // Unquantified has no chain to extend, and a MixedSequential comes back as it is, without the
  // link.
  return p;
}

// Adds polarity-specific helpers to the frame's rule. It only holds references to the checker and
// the constraint, so it must not outlive the decision it was built for.
struct Rule : RelationSolver::Rule<B> {
  using RelationSolver::Rule<B>::Rule;

  const Syntax::Provenance& c() const { return k.contextOf.creationProvenance; }
  // The polarity of a constant argument; a meta or any other form is left
  // to the caller (nothing).
  static std::optional<Polarity> constant(const V& v) { return VPolarityExpr::match(v); }
  // Callers test for a meta first; otherwise an argument that is merely unsolved would be reported
  // as malformed rather than waited for.
  Polarity constantOrMalformed(const V& v) const {
    std::optional<Polarity> p = constant(v);
    if (!p) malformed();
    return *p;
  }
  Constraint unifyConst(V a, Polarity p) const {
    return unify(std::move(a), VPolarityExpr::build(std::move(p)));
  }
  // The qualified call is needed because this overload hides the base class's subGoal of the same
  // name.
  Constraint subGoal(PolarityRelation r, V a, V b) const {
    return RelationSolver::Rule<B>::subGoal(relationBuiltin(std::move(r)), {std::move(a), std::move(b)});
  }
};

// Must run before a rule indexes args, since the rules read fixed positions without further
// checks.
void arity(const Rule& r, const std::vector<V>& args, std::size_t n) {
  if (args.size() != n) r.malformed();
}

// Shared by MaxPolarity and the branches of IfPolarity. Functions are joined pointwise first;
// after that the cases go from both polarities known to only one known.
Progress maxRule(const Rule& r, const V& x, const V& y, const V& res) {
  if (std::optional<Progress> joined = r.joinFunctions(x, y, res, relationBuiltin(PolarityRelation::MaxPolarity())))
    return std::move(*joined);
  const std::optional<Polarity> p1 = Rule::constant(x);
  const std::optional<Polarity> p2 = Rule::constant(y);
  // Relies on Unquantified being the first alternative of the variant, as does the condition check
  // of IfPolarity.
  const auto isUnquantified = [](const std::optional<Polarity>& p) { return p && p->value.index() == 0; };
  if (p1 && p2) return r.progress({r.unifyConst(res, joinPolarities(*p1, *p2))});
  // Unquantified is neutral in a join, so the result is the other argument, whatever its form.
  // This makes progress even while x is still a meta, where blocking would delay the solution.
  if (isUnquantified(p2)) return r.progress({r.unify(x, res)});
  if (isUnquantified(p1)) return r.progress({r.unify(y, res)});
  // Reached, for example, with a Forall and a meta: the join depends on what the meta becomes. A
  // quantified constant beside a function type has no meta to wait for and is malformed.
  return r.blockOnEither(x, y);
}

// Arguments arrive with solved metas already substituted, so isMeta here means still unsolved.
Progress solveRule(const Rule& r, const PolarityRelation& relation, const std::vector<V>& args) {
  using RK = PolarityRelation::Kind;
  switch (relation.kind()) {
  case RK::NegPolarity: {
    arity(r, args, 2);
    if (isMeta(args[0])) return r.blockOn(args[0]);
    const Polarity p = r.constantOrMalformed(args[0]);
    const Syntax::Provenance c = r.c();
    return r.progress({r.unifyConst(args[1], flip(p, [&](const PolarityProvenancePtr& inner) {
                         return share(NegateProvenance{c, inner});
                       }))});
  }
  case RK::QuantifierPolarity: {
    arity(r, args, 2);
    if (isMeta(args[0])) return r.blockOn(args[0]);
    const auto* pi = args[0].asPi();
    if (!pi) r.malformed();
    // The bound variable itself must be Unquantified. The body's polarity may still be unknown, so
    // adding the quantifier is left to an AddPolarity sub-goal that can block by itself.
    return r.progress({r.unifyConst(pi->binder.type, mkUnquantified()),
                       r.subGoal(PolarityRelation::AddPolarity(relation.quantifier()), pi->body, args[1])});
  }
  case RK::AddPolarity: {
    arity(r, args, 2);
    if (isMeta(args[0])) return r.blockOn(args[0]);
    const Polarity p = r.constantOrMalformed(args[0]);
    // The quantifier is located by originalProvenance, whereas the links added by the other rules
    // use creationProvenance.
    return r.progress(
        {r.unifyConst(args[1], addQuantifier(relation.quantifier(), r.k.contextOf.originalProvenance, p))});
  }
  case RK::EqPolarity: {
    arity(r, args, 3);
    const std::optional<Polarity> p1 = Rule::constant(args[0]);
    const std::optional<Polarity> p2 = Rule::constant(args[1]);
    // Only one meta is waited for at a time: with both unsolved, the constraint first blocks on
    // args[0] and, once retried, on args[1].
    if (!p1 || !p2) return r.blockOnEither(args[0], args[1]);
    const Syntax::Provenance c = r.c();
    const Syntax::EqualityOp op = relation.equalityOp();
    const auto link = [&](const PolarityProvenancePtr& inner) { return share(EqProvenance{c, inner, op}); };
    // Both sides count in their own and in flipped form. With Forall and Unquantified, the first
    // join is Forall, the flipped join is Exists, and the result is MixedParallel.
    const Polarity joined = joinPolarities(joinPolarities(*p1, *p2), joinPolarities(flip(*p1, link), flip(*p2, link)));
    return r.progress({r.unifyConst(args[2], joined)});
  }
  case RK::ImpliesPolarity: {
    arity(r, args, 3);
    const std::optional<Polarity> p1 = Rule::constant(args[0]);
    const std::optional<Polarity> p2 = Rule::constant(args[1]);
    if (!p1 || !p2) return r.blockOnEither(args[0], args[1]);
    const Syntax::Provenance c = r.c();
    // Only the left side is flipped, as a => b reads as (not a) or b. Forall => Forall therefore
    // joins Exists with Forall and gives MixedParallel.
    const Polarity lhs = flip(*p1, [&](const PolarityProvenancePtr& inner) { return share(LHSImpliesProvenance{c, inner}); });
    return r.progress({r.unifyConst(args[2], joinPolarities(lhs, *p2))});
  }
  case RK::IfPolarity: {
    arity(r, args, 4);
    if (isMeta(args[0])) return r.blockOn(args[0]);
    const Polarity cond = r.constantOrMalformed(args[0]);
    // The condition is settled before the branches are looked at, and its polarity never enters
    // the result.
    if (cond.value.index() != 0) Compile::Error::throwCompileError(Compile::Error::QuantifiedIfCondition{r.k.contextOf});
    return maxRule(r, args[1], args[2], args[3]);
  }
  case RK::MaxPolarity:
    arity(r, args, 3);
    return maxRule(r, args[0], args[1], args[2]);
  case RK::FunctionPolarity: {
    arity(r, args, 2);
    const V& x = args[0];
    if (isMeta(x)) return r.blockOn(x);
    const Syntax::FunctionPosition& pos = relation.position();
    if (const std::optional<Polarity> p = Rule::constant(x)) {
      const Syntax::Provenance c = r.c();
      return r.progress({r.unifyConst(args[1], mapPolarityProvenance(
                                                  [&](const PolarityProvenancePtr& inner) {
                                                    return share(PolFunctionProvenance{c, inner, pos});
                                                  },
                                                  *p))});
    }
    // A function passed to a function (or returned by one) keeps its type
    // of polarities: callers and body see the same one. Only a value's
    // polarity records the position it passed through.
    if (x.asPi()) return r.progress({r.unify(args[1], x)});
    r.malformed();
  }
  }
  // Each case above returns or raises an error, so only a relation kind without a case gets here.
  r.malformed();
}

} // namespace

// Ranks polarities as Unquantified, Quantified, MixedParallel, MixedSequential and returns the
// higher one. The exception is two Quantified of different kinds, which combine into a
// MixedParallel.
Polarity joinPolarities(const Polarity& x, const Polarity& y) {
  if (std::holds_alternative<Unquantified>(x.value)) return y;
  if (std::holds_alternative<Unquantified>(y.value)) return x;
  if (std::holds_alternative<MixedSequential>(x.value)) return x;
  if (std::holds_alternative<MixedParallel>(x.value))
    return std::holds_alternative<MixedSequential>(y.value) ? y : x;
  // x is Quantified.
  if (!std::holds_alternative<Quantified>(y.value)) return y;
  const auto& a = std::get<Quantified>(x.value);
  const auto& b = std::get<Quantified>(y.value);
  // Only x's chain survives here; y's is dropped.
  if (a.quantifier == b.quantifier) return x;
  // Keeps the Forall chain first whichever side it came from, the order flip relies on.
  return a.quantifier == Quantifier::Forall ? mkMixedParallel(a.provenance, b.provenance)
                                            : mkMixedParallel(b.provenance, a.provenance);
}

Polarity addQuantifier(Quantifier q, const Syntax::Provenance& o, const Polarity& p) {
  if (std::holds_alternative<Unquantified>(p.value)) return mkQuantified(q, share(QuantifierProvenance{o}));
  // Repeating the same quantifier is no alternation, so p keeps its inner chain and o is dropped.
  // A Forall around an Exists becomes MixedSequential.
  if (const auto* inner = std::get_if<Quantified>(&p.value))
    return inner->quantifier == q ? p : mkMixedSequential(q, o, inner->provenance);
  // A MixedParallel holds both kinds, so the chain opposite to q is the one that alternates with
  // it.
  if (const auto* m = std::get_if<MixedParallel>(&p.value))
    return mkMixedSequential(q, o, q == Quantifier::Forall ? m->existsProvenance : m->forallProvenance);
  // An alternation already found inside is kept, so further outer quantifiers do not replace it.
  return p;
}

void solvePolarityConstraint(Rule::TC& tc, const Compile::Type::Monad::Class::InstanceCandidates<B>&,
                             const Rule::K& k0) {
  RelationSolver::solveRelationConstraint<PolarityRelation, Rule>(tc, k0, &solveRule);
}

} // namespace Torvane::Backend::Queries::Error::Polarity::PolaritySolver
