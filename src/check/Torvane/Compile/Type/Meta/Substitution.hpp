#pragma once
// Meta substitution (module Torvane.Compile.Type.Meta.Substitution): the
// current solutions of solved metas applied to any object the checker
// holds.
//
//   subst(norm, s, x)   x with every solved meta replaced by its solution;
//                       unsolved metas stay, their arguments substituted.
//   substMetaID(s, m)   the meta m stands for after following solutions
//                       that are bare metas.
//
// The substitution s maps each solved meta to its solution over the meta's
// context (`MetaSolution`: its closed form is a chain of lambdas, none of
// which is built: those over arguments the solution ignores are left out,
// those over the variables it mentions are left open, and a solution that
// is another meta over the same variables is stored as that meta) and to
// that solution's value, where it has one. An occurrence `?m a1 .. an`
// becomes the solution applied to a1 .. an (ignored arguments dropped, the
// open variables and leading lambdas consuming the others), and the result
// is substituted again, so solutions that mention other solved metas are
// followed to the end. In values, a solved `VMeta` becomes the solution's
// value applied to the spine (an open body evaluated with the spine's
// values for its variables), and every builtin application is
// re-evaluated, so that arithmetic on solved literals computes.
//
// A cyclic substitution (a solution that mentions its own meta, directly
// or through other solutions) is reported as the developer error "Meta
// variable ?m found in own solution" instead of making the substitution
// loop; `solveMeta` refuses such solutions before they are stored
// (`occursInSolution`).
//
// All walks use explicit work stacks (expressions and values of any depth,
// 100,000-element spines) and the closed form of each solution is computed
// once per call. Generic over the builtin set: Substitution.tpp,
// instantiated per set (`MetaSubstitutionFamily<B>`, `MetaSubstituter<B>`).
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Compile/Normalise/Monad.hpp"
#include "Torvane/Compile/Prelude/Contextualised.hpp"
#include "Torvane/Compile/Type/Core.hpp"
#include "Torvane/Compile/Type/LetType.hpp"
#include "Torvane/Compile/Type/Meta/Map.hpp"
#include "Torvane/Compile/Type/Meta/Set.hpp"
#include "Torvane/Compile/Type/Meta/Variable.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Type::Meta::Substitution {

using Expr::DeBruijn::Ix;
using Expr::Normalised::GluedExpr;
using Expr::Normalised::Value;
using Map::MetaMap;
using Normalise::Monad::MonadNorm;
using Syntax::MetaID;

using Core::MetaSolution;

// The meta substitution: the solution of every solved meta.
template <class B>
using MetaSubstitution = MetaMap<MetaSolution<B>>;

// The metas each stored solution mentions, kept from one substitution to
// the next so that a solution is walked once to find them, not once per
// substitution (a deep solution, such as the element type of each level of
// a nested literal, would otherwise be walked again by every substitution
// and every occurs check). Of a `MetaSolution` the body is recorded.
//
// A node's record holds the metas met below it but not below a node
// recorded before it, and the records of those nodes: a solution that
// holds another solution's node holds its record, so recording it costs
// what it adds (a literal nested n deep gets n records of a meta or two,
// not n sets of up to n metas). A record also keeps the least and greatest
// meta number below it, which rules most metas out at once.
//
// Entries are keyed by the node of the solution's expression or value, and
// each holds its node: what a node mentions never changes, so an entry is
// never stale, whatever state the checker restores. Which of those metas
// are solved is read from the substitution at hand each time. Entries
// whose node nothing else holds any more are dropped from time to time.
//
// A record also says whose stored solution its node was last
// (`rememberSolution`): a hint, checked against the substitution at hand
// (`solvedWith`), that lets a walk take a recorded node it meets inside
// another solution as that solution.
template <class B>
class SolutionMentions {
public:
  struct Record;
  using RecordPtr = std::shared_ptr<const Record>;
  // A recorded node below a record's node: its record, and the node
  // itself (a value or an expression), held.
  struct Child {
    RecordPtr record;
    Value<B> value;
    Syntax::Expr<Ix, B> expr;
  };
  struct Record {
    // Metas heading values (`VMeta`), and metas of expressions (a closure's
    // body, or the node itself when it is an expression).
    std::vector<MetaID> valueMetas;
    std::vector<MetaID> exprMetas;
    std::vector<Child> children;
    // The least and greatest meta below, children included (none: least
    // above greatest).
    std::int64_t least = INT64_MAX;
    std::int64_t greatest = INT64_MIN;
    // The meta whose stored solution the node was last (-1: none).
    mutable std::int64_t solutionOf = -1;
    bool mayMention(MetaID m) const noexcept { return least <= m.id && m.id <= greatest; }
  };

  const RecordPtr& ofExpr(const Syntax::Expr<Ix, B>& e);
  const RecordPtr& ofValue(const Value<B>& v);
  // Whether m may be below the body of `solution` (false: it is not).
  bool mayMention(const MetaSolution<B>& solution, MetaID m);

  // Marks the records of the solution's nodes, where recorded, as m's.
  void rememberSolution(MetaID m, const MetaSolution<B>& solution);
  // The meta of s whose stored solution (its value, or its expression) a
  // recorded node is.
  static std::optional<MetaID> solvedWith(const MetaSubstitution<B>& s, const Child& c);

  // The checker's log of solved metas: appends m, solved in the state at
  // position `earlier`, and gives the new position (see Core::SolveLog).
  Core::SolveLog logSolved(MetaID m, Core::SolveLog earlier) {
    solved_.push_back(Solved{m, earlier});
    return static_cast<Core::SolveLog>(solved_.size()) - 1;
  }
  struct Solved {
    MetaID meta;
    Core::SolveLog earlier;
  };
  // The entry at a position of this log; null for one it does not have (a
  // state of another checker).
  const Solved* solvedAt(Core::SolveLog position) const {
    const auto k = static_cast<std::size_t>(position);
    return position >= 0 && k < solved_.size() ? &solved_[k] : nullptr;
  }

  // The number of records filled (for tests).
  std::size_t walks() const noexcept { return walks_; }

private:
  void dropUnheld();
  void exprInto(const Syntax::Expr<Ix, B>& root, Record& out) const;
  std::unordered_map<const void*, std::pair<Syntax::Expr<Ix, B>, RecordPtr>> exprs_;
  std::unordered_map<const void*, std::pair<Value<B>, RecordPtr>> values_;
  std::vector<Solved> solved_;
  std::size_t dropAt_ = 1024;
  std::size_t walks_ = 0;
};

// The substitution of one call: the solutions, the normaliser, and the
// closed forms of solutions computed so far. Use it through `subst`, or
// keep one for several objects substituted with the same solutions.
template <class B>
class MetaSubstituter {
public:
  MetaSubstituter(MonadNorm<B>& norm, const MetaSubstitution<B>& s);
  // With a record of what the solutions mention that outlives this
  // substituter (one of its own otherwise), and the solve log of the state
  // s is the substitution of (solutions known closed there are taken as
  // they are; closed solutions this substituter makes are marked so).
  MetaSubstituter(MonadNorm<B>& norm, const MetaSubstitution<B>& s, SolutionMentions<B>& mentions,
                  Core::SolveLog log = -1);
  // A substituter for expressions only (values need the normaliser).
  explicit MetaSubstituter(const MetaSubstitution<B>& s);
  ~MetaSubstituter();
  MetaSubstituter(const MetaSubstituter&) = delete;
  MetaSubstituter& operator=(const MetaSubstituter&) = delete;

  Syntax::Expr<Ix, B> expr(const Syntax::Expr<Ix, B>& e);
  Value<B> value(const Value<B>& v);
  MetaID metaID(MetaID m) const;

  const MetaSubstitution<B>& substitution() const noexcept { return s_; }

  // The closed solutions this substituter computed, for every solved meta
  // whose closed solution is not the stored one. Storing them back in the
  // substitution means the next substitution finds the end of a chain of
  // solutions (?a := ?b, ?b := ?c, ...) in one step.
  std::vector<std::pair<MetaID, MetaSolution<B>>> closedSolutions();

private:
  struct Memo;
  const MetaSubstitution<B>& s_;
  std::unique_ptr<Memo> memo_;
};

template <class B>
struct MetaSubstitutionFamily;

// Whether `solution`, stored in the state whose solve log is `log`, is known
// to mention no meta solved in that state: it was closed at its `closedAt`,
// that list is found again within a few steps from `log`, and none of the
// metas solved since is among those its records leave possible. False says
// nothing (the caller looks at the solution itself).
template <class B>
bool knownClosed(SolutionMentions<B>& mentions, Core::SolveLog log, const MetaSolution<B>& solution) {
  return MetaSubstitutionFamily<B>::knownClosedImpl(mentions, log, solution);
}

// Follows solutions that are bare metas (`VMeta m' []`): an instance
// constraint keeps pointing at the meta that will receive its solution.
template <class B>
MetaID substMetaID(const MetaSubstitution<B>& s, MetaID m) {
  return MetaSubstitutionFamily<B>::substMetaIDImpl(s, m);
}

// Whether meta m is reachable from the solution (its expression or its
// value, closures included) through the metas solved in s: storing m ↦
// solution would make s cyclic.
template <class B>
bool occursInSolution(const MetaSubstitution<B>& s, MetaID m, const MetaSolution<B>& solution) {
  SolutionMentions<B> mentions;
  return MetaSubstitutionFamily<B>::occursInSolutionImpl(s, m, solution, mentions, -1);
}
// The same, finding what the stored solutions mention in `mentions`; with
// the solve log of the state s belongs to, a stored solution known closed
// there is not followed past what it mentions.
template <class B>
bool occursInSolution(const MetaSubstitution<B>& s, MetaID m, const MetaSolution<B>& solution,
                      SolutionMentions<B>& mentions, Core::SolveLog log = -1) {
  return MetaSubstitutionFamily<B>::occursInSolutionImpl(s, m, solution, mentions, log);
}

// The value of a solution applied to a spine: the ignored arguments
// dropped, the body applied to the rest (the closed form when the spine is
// shorter than what the solution ignores).
template <class B>
Value<B> applySolution(MonadNorm<B>& norm, const MetaSolution<B>& solution, const Expr::Normalised::Spine<B>& spine) {
  return MetaSubstitutionFamily<B>::applySolutionImpl(norm, solution, spine);
}
// The same applied to a meta's arguments (of a run, only those past what
// the solution ignores are written out).
template <class B>
Value<B> applySolution(MonadNorm<B>& norm, const MetaSolution<B>& solution, const Expr::Normalised::VMetaNode<B>& meta) {
  return MetaSubstitutionFamily<B>::applySolutionImpl(norm, solution, meta);
}

// The family's functions, instantiated together for a builtin set with
// `template struct MetaSubstitutionFamily<B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class B>
struct MetaSubstitutionFamily {
  TORVANE_FAMILY_OF_LAYER(TypeCheck, B);
  static MetaID substMetaIDImpl(const MetaSubstitution<B>& s, MetaID m);
  static bool occursInSolutionImpl(const MetaSubstitution<B>& s, MetaID m, const MetaSolution<B>& solution,
                                   SolutionMentions<B>& mentions, Core::SolveLog log);
  static Value<B> applySolutionImpl(MonadNorm<B>& norm, const MetaSolution<B>& solution,
                                    const Expr::Normalised::Spine<B>& spine);
  static Value<B> applySolutionImpl(MonadNorm<B>& norm, const MetaSolution<B>& solution,
                                    const Expr::Normalised::VMetaNode<B>& meta);
  static bool knownClosedImpl(SolutionMentions<B>& mentions, Core::SolveLog log,
                              const MetaSolution<B>& solution);
};

// ---- `subst` on every form the checker substitutes into ---------------------------------

template <class B>
Syntax::Expr<Ix, B> substIn(MetaSubstituter<B>& s, const Syntax::Expr<Ix, B>& e) {
  return s.expr(e);
}
template <class B>
Value<B> substIn(MetaSubstituter<B>& s, const Value<B>& v) {
  return s.value(v);
}
template <class B, class E>
Syntax::GenericArg<E> substIn(MetaSubstituter<B>& s, const Syntax::GenericArg<E>& a) {
  return Syntax::GenericArg<E>{a.provenance, a.visibility, a.relevance, substIn(s, a.expr)};
}
template <class B, class E>
Syntax::GenericBinder<E> substIn(MetaSubstituter<B>& s, const Syntax::GenericBinder<E>& b) {
  return Syntax::GenericBinder<E>{b.provenance, b.displayForm, b.visibility, b.relevance, substIn(s, b.type)};
}
template <class B, class T>
std::vector<T> substIn(MetaSubstituter<B>& s, const std::vector<T>& xs) {
  std::vector<T> out;
  out.reserve(xs.size());
  for (const T& x : xs) out.push_back(substIn(s, x));
  return out;
}
// Pairs: the second component only.
template <class B, class A, class T>
std::pair<A, T> substIn(MetaSubstituter<B>& s, const std::pair<A, T>& p) {
  return {p.first, substIn(s, p.second)};
}
template <class B>
GluedExpr<B> substIn(MetaSubstituter<B>& s, const GluedExpr<B>& g) {
  auto u = s.expr(g.unnormalised);
  return GluedExpr<B>{std::move(u), s.value(g.normalised)};
}
// Environments: the values, names kept.
template <class B>
Expr::Normalised::Env<B> substIn(MetaSubstituter<B>& s, const Expr::Normalised::Env<B>& env) {
  auto entries = env.entries();
  for (auto& e : entries) e.value = s.value(e.value);
  return Expr::Normalised::Env<B>::fromEntries(entries);
}
template <class B, class E>
Syntax::GenericDecl<E> substIn(MetaSubstituter<B>& s, const Syntax::GenericDecl<E>& d) {
  return Syntax::traverseDecl([&](const E& e) { return substIn(s, e); }, d);
}
template <class B, class E>
Syntax::GenericProg<E> substIn(MetaSubstituter<B>& s, const Syntax::GenericProg<E>& p) {
  std::vector<Syntax::GenericDecl<E>> decls;
  decls.reserve(p.decls.size());
  for (const auto& d : p.decls) decls.push_back(substIn(s, d));
  return Syntax::GenericProg<E>{std::move(decls)};
}
// Contextualised objects: the object only.
template <class B, class T, class C>
Compile::Prelude::Contextualised<T, C> substIn(MetaSubstituter<B>& s, const Compile::Prelude::Contextualised<T, C>& c) {
  return Compile::Prelude::Contextualised<T, C>{substIn(s, c.objectIn), c.contextOf};
}
// Maps: every entry, ascending; keys kept.
template <class B, class E>
MetaMap<E> substIn(MetaSubstituter<B>& s, const MetaMap<E>& m) {
  return m.map([&](const E& e) { return substIn(s, e); });
}
// Meta information: the type only.
template <class B>
Variable::MetaInfo<B> substIn(MetaSubstituter<B>& s, const Variable::MetaInfo<B>& info) {
  return Variable::MetaInfo<B>{info.metaProvenance, s.expr(info.metaType), info.metaCtx};
}
template <class B>
Core::CheckingExprType<B> substIn(MetaSubstituter<B>& s, const Core::CheckingExprType<B>& o) {
  auto e = s.expr(o.checkedExpr);
  auto expected = s.expr(o.checkedExprExpectedType);
  return Core::CheckingExprType<B>{std::move(e), std::move(expected), s.expr(o.checkedExprActualType)};
}
template <class B>
Core::CheckingBinderType<B> substIn(MetaSubstituter<B>& s, const Core::CheckingBinderType<B>& o) {
  auto expected = s.expr(o.checkedBinderExpectedType);
  return Core::CheckingBinderType<B>{o.checkedBinderName, std::move(expected), s.expr(o.checkedBinderActualType)};
}
template <class B>
Core::InstanceConstraintOrigin<B> substIn(MetaSubstituter<B>& s, const Core::InstanceConstraintOrigin<B>& o) {
  auto op = s.expr(o.checkedInstanceOp);
  auto args = substIn(s, o.checkedInstanceOpArgs);
  auto opType = s.expr(o.checkedInstanceOpType);
  return Core::InstanceConstraintOrigin<B>{std::move(op), std::move(args), std::move(opType), s.expr(o.checkedInstanceType)};
}
template <class B>
Core::CheckingAuxiliary substIn(MetaSubstituter<B>&, const Core::CheckingAuxiliary& o) {
  return o;
}
template <class B>
Core::UnificationConstraintOrigin<B> substIn(MetaSubstituter<B>& s, const Core::UnificationConstraintOrigin<B>& o) {
  return std::visit([&](const auto& x) -> Core::UnificationConstraintOrigin<B> { return substIn(s, x); }, o);
}
// The origin is not walked: the constraint records the solutions to show it
// under (see `UnificationConstraint::originSolutions`, `resolveOrigin`).
template <class B>
Core::UnificationConstraint<B> substIn(MetaSubstituter<B>& s, const Core::UnificationConstraint<B>& c) {
  auto lhs = s.value(c.lhs);
  return Core::UnificationConstraint<B>{c.origin, std::move(lhs), s.value(c.rhs), s.substitution()};
}
// Instance constraints: the solution meta (through `substMetaID`) and the
// goal; origin and relevance kept.
template <class B>
Core::InstanceConstraint<B> substIn(MetaSubstituter<B>& s, const Core::InstanceConstraint<B>& c) {
  return Core::InstanceConstraint<B>{c.instanceOrigin, s.metaID(c.instanceSolutionMeta), c.instanceRelevance,
                                     s.value(c.instanceGoal)};
}
template <class B>
Core::Constraint<B> substIn(MetaSubstituter<B>& s, const Core::Constraint<B>& c) {
  return std::visit([&](const auto& x) -> Core::Constraint<B> { return substIn(s, x); }, c);
}

// The origin of c with the solutions it is shown under substituted.
// A let's type kept pending (LetType.hpp) is shown substituted.
template <class B>
Core::UnificationConstraintOrigin<B> resolveOrigin(const Core::UnificationConstraint<B>& c) {
  Core::UnificationConstraintOrigin<B> origin = c.origin;
  if (auto* e = std::get_if<Core::CheckingExprType<B>>(&origin)) {
    e->checkedExprExpectedType = LetType::expand<B>(e->checkedExprExpectedType);
    e->checkedExprActualType = LetType::expand<B>(e->checkedExprActualType);
  }
  if (c.originSolutions.empty()) return origin;
  MetaSubstituter<B> sub(c.originSolutions);
  return substIn(sub, origin);
}

// x with the solutions of s substituted.
template <class B, class T>
T subst(MonadNorm<B>& norm, const MetaSubstitution<B>& s, const T& x) {
  MetaSubstituter<B> sub(norm, s);
  return substIn(sub, x);
}

} // namespace Torvane::Compile::Type::Meta::Substitution
