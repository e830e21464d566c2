#pragma once
// The instance solver: resolves one type-class constraint by trying every
// candidate that could implement its goal.
//
// The candidates are the instance table's entries for the goal's type class
// and the bound variables whose type is an application of that class. Each
// is tried to the end on a copy of the checker state: its telescope is
// instantiated with fresh metas and sub-instance constraints, the goal is
// unified with its type, the constraint's solution meta is solved with its
// implementation, and the unification solver runs. A trial that raises a
// compile error other than a developer error rejects the candidate; a
// developer error ends the check. A candidate whose sub-goal, after its
// trial, is the goal again over other metas is rejected too: accepting it
// would restate the goal for ever. One survivor: its state becomes the
// checker's. None: `FailedInstanceConstraint` with every candidate tried.
// Several: the constraint goes back, blocked until a meta that is unsolved
// now gets solved. While what such an attempt reads has not changed since
// (Constraint/Deferred.hpp), it goes back the same way without the trials,
// unless the log shows every trial. What a trial changes counts as a change
// only if its state is kept.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Compile/Normalise/NBE.hpp"
#include "Torvane/Compile/Type.hpp"
#include "Torvane/Compile/Type/Constraint/Core.hpp"
#include "Torvane/Compile/Type/Constraint/Store.hpp"
#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Syntax/Rewrite.hpp"

namespace Torvane::Compile::Type::Constraint::InstanceSolver {

using namespace Core;

template <class B>
using CandidateInContext = Prelude::Contextualised<InstanceCandidate<B>, TypingBoundCtx<B>>;

// Runs the unification solver run of the checker (the driver's).
template <class B>
void runUnificationSolverOf(Monad::Class::TypeChecker<B>& tc, const MetaSet& recentlySolved) {
  Type::runUnificationSolver<B>(tc, recentlySolved);
}

// The candidate's type with the names of its context, in the surface syntax.
template <class B>
Doc prettyCandidate(const CandidateInContext<B>& c) {
  return Print::prettyExternal(Prelude::WithContext(c.objectIn.candidateExpr, Prelude::Contexts::boundContextOf(c.contextOf)));
}

template <class B>
Doc prettyCandidates(const std::vector<CandidateInContext<B>>& cs) {
  std::vector<Doc> docs;
  for (const auto& c : cs) docs.push_back(prettyCandidate<B>(c));
  return Torvane::Prelude::list(docs);
}

// The bound variables whose type has the goal's class at its head,
// innermost first; each in the context its type was formed in.
template <class B>
std::vector<CandidateInContext<B>> findContextCandidates(const TypingBoundCtx<B>& ctx, const B& goalHead) {
  std::vector<CandidateInContext<B>> out;
  TypingBoundCtx<B> rest = ctx;
  std::int64_t i = 0;
  while (!rest.empty()) {
    const Syntax::Binder<Ix, B>& b = rest.front();
    TypingBoundCtx<B> outer = rest.tail();
    auto head = findInstanceGoalHead<B>(b.type);
    if (const B* h = std::get_if<B>(&head); h && *h == goalHead)
      out.push_back(CandidateInContext<B>{InstanceCandidate<B>{b.type, Syntax::Expr<Ix, B>::BoundVar(Syntax::Provenance{}, Ix(i))},
                                          outer});
    rest = outer;
    ++i;
  }
  return out;
}

namespace detail {

// The expression with every node's provenance replaced by p (arguments and
// binders keep their own) and nested applications merged. Candidate
// implementations are small table terms.
template <class B>
Syntax::Expr<Ix, B> withProvenance(const Syntax::Provenance& p, const Syntax::Expr<Ix, B>& e) {
  using E = Syntax::Expr<Ix, B>;
  if (auto x = e.asUniverse()) return E::Universe(p, x->level);
  if (auto x = e.asApp()) {
    std::vector<Syntax::Arg<Ix, B>> args;
    for (const auto& a : x->args) args.push_back(Syntax::Arg<Ix, B>{a.provenance, a.visibility, a.relevance, withProvenance<B>(p, a.expr)});
    return Expr::DeBruijn::mkAppMerged<Ix, B>(p, withProvenance<B>(p, x->fun), std::move(args));
  }
  auto binder = [&](const Syntax::Binder<Ix, B>& b) {
    return Syntax::Binder<Ix, B>{b.provenance, b.displayForm, b.visibility, b.relevance, withProvenance<B>(p, b.type)};
  };
  if (auto x = e.asPi()) return E::Pi(p, binder(x->binder), withProvenance<B>(p, x->body));
  if (auto x = e.asLam()) return E::Lam(p, binder(x->binder), withProvenance<B>(p, x->body));
  if (auto x = e.asLet()) return E::Let(p, withProvenance<B>(p, x->bound), binder(x->binder), withProvenance<B>(p, x->body));
  if (auto x = e.asBuiltin()) return E::Builtin(p, x->builtin);
  if (auto x = e.asBoundVar()) return E::BoundVar(p, x->var);
  if (auto x = e.asFreeVar()) return E::FreeVar(p, x->identifier);
  if (auto x = e.asMeta()) return E::Meta(p, x->meta);
  return e;
}

// The builtin at the head of an expression (itself or the function of an
// application), if any.
template <class B>
const B* headBuiltin(const Syntax::Expr<Ix, B>& e) {
  if (auto b = e.asBuiltin()) return &b->builtin;
  if (auto app = e.asApp())
    if (auto b = app->fun.asBuiltin()) return &b->builtin;
  return nullptr;
}

// A builtin that neither evaluation nor forcing ever rewrites (a type, a
// constructor, a type class): two values headed by different such builtins
// are never equal, whatever metas their arguments hold.
template <class B>
bool isRigidBuiltin(const B& b) {
  if constexpr (Expr::BuiltinInterface::HasStandardData<B>)
    return !Expr::BuiltinInterface::getBuiltinFunction<B>(b) && !Expr::BuiltinInterface::isTypeClassOp<B>(b);
  else
    return false;
}

// Whether unifying the goal with the candidate's type must fail: some
// explicit or implicit argument of the class has a rigid builtin at its
// head on both sides, and the two differ (`HasNatLits Rat` against
// `HasNatLits Nat` or `HasNatLits (Index n)`). The trial of such a
// candidate decomposes the goal, meets that pair and is rejected with no
// trace in the state, so it can be skipped. Anything else is left to the
// trial.
template <class B>
bool candidateClashesWithGoal(const InstanceGoal<B>& goal, const Syntax::Expr<Ix, B>& candidateType) {
  Syntax::Expr<Ix, B> t = candidateType;
  while (auto pi = t.asPi()) {
    if (pi->binder.visibility.isExplicit()) return false;
    t = pi->body;
  }
  const B* head = headBuiltin<B>(t);
  if (!head || !(*head == goal.goalHead)) return false;
  const auto* app = t.asApp();
  const std::size_t n = app ? app->args.size() : 0;
  if (n != goal.goalSpine.size()) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& ca = app->args[i];
    const auto& ga = goal.goalSpine[i];
    if (ca.visibility.kind() != ga.visibility.kind() || ca.visibility.isInstance()) continue;
    const B* c = headBuiltin<B>(ca.expr);
    const auto* g = ga.expr.asBuiltin();
    if (c && g && isRigidBuiltin<B>(*c) && isRigidBuiltin<B>(g->builtin) && !(*c == g->builtin)) return true;
  }
  return false;
}

// Whether two values are the same up to a one-to-one renaming of their
// metas (`toB`, `toA` hold the renaming found so far). Lambdas and function
// types are never taken to be: the answer errs towards "different".
template <class B>
bool isVariant(const Value<B>& a, const Value<B>& b, std::unordered_map<std::int64_t, std::int64_t>& toB,
               std::unordered_map<std::int64_t, std::int64_t>& toA) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
  case ValueKind::VUniverse: return a.asUniverse()->level == b.asUniverse()->level;
  case ValueKind::VLam:
  case ValueKind::VPi: return false;
  case ValueKind::VMeta: {
    const std::int64_t x = a.asMeta()->meta.id, y = b.asMeta()->meta.id;
    // A meta met before must map to the same one, both ways.
    if (toB.emplace(x, y).first->second != y || toA.emplace(y, x).first->second != x) return false;
    break;
  }
  case ValueKind::VFreeVar:
    if (!(a.asFreeVar()->identifier == b.asFreeVar()->identifier)) return false;
    break;
  case ValueKind::VBoundVar:
    if (a.asBoundVar()->level != b.asBoundVar()->level) return false;
    break;
  case ValueKind::VBuiltin:
    if (!(a.asBuiltin()->builtin == b.asBuiltin()->builtin)) return false;
    break;
  }
  const Spine<B>& sa = *a.spine();
  const Spine<B>& sb = *b.spine();
  if (sa.size() != sb.size()) return false;
  for (std::size_t i = 0; i < sa.size(); ++i) {
    if (sa[i].visibility.kind() != sb[i].visibility.kind() || sa[i].relevance != sb[i].relevance) return false;
    if (!isVariant<B>(sa[i].expr, sb[i].expr, toB, toA)) return false;
  }
  return true;
}

// Whether a candidate's sub-goal may restate the goal in a way that never
// ends: the goal has some argument that is not a meta. A goal of metas
// alone is left out: its sub-goals over fresh metas are the normal case
// (`HasAdd t1 t2 t3` of a vector addition), and they wait for the metas to
// be solved.
template <class B>
bool mayBeRestated(const InstanceGoal<B>& goal) {
  for (const auto& a : goal.goalSpine)
    if (!Expr::Normalised::isNMeta(a.expr)) return true;
  return false;
}

// Whether the sub-goal `sub` is the goal again over other metas. Resolving
// such a goal with the candidate that gave it never ends: `HasAdd (Vector A
// n) A C` under the vector addition gives `HasAdd (Vector B n) B C'` (with
// A := Vector B n), and so on.
template <class B>
bool restatesGoal(const InstanceGoal<B>& goal, const Value<B>& sub) {
  std::unordered_map<std::int64_t, std::int64_t> toB, toA;
  return isVariant<B>(Value<B>::VBuiltin(goal.goalHead, goal.goalSpine), sub, toB, toA);
}

} // namespace detail

template <class TC, class B>
class Resolver {
public:
  Resolver(TC& tc, const InstanceWithContext<B>& k, InstanceGoal<B> goal)
      : tc_(tc), k_(k), ctx_(k.contextOf), goal_(std::move(goal)) {}

  // What a trial changed in the records of deferred constraints: applied
  // only if its state is kept (on the checker; empty otherwise).
  using Changes = Deferred::DeferredInstances::Changes;

  // A trial of one candidate: the state it ended in (and in `changes`, what
  // it changed in the records), or none when it was rejected. Defined below
  // the class and not inline, so that a typing system can compile the
  // trials for its builtins in a file of their own (they are most of the
  // solver's code).
  template <class State>
  std::optional<State> tryCandidate(const CandidateInContext<B>& c, Changes& changes);

private:
  // Instantiates the candidate's telescope, unifies the goal with its type,
  // solves the solution meta and adds the new constraints.
  void accept(const CandidateInContext<B>& c) {
    logCompilerSection(tc_.logger(), LoggingLevel::MaxDetail, Doc("hypothetically accepting candidate"), [&] {
      // The goal's telescope (always empty) before the candidate's context.
      const TypingBoundCtx<B>& instCtx = c.contextOf;
      auto [typeValue, solution, subInstances] =
          logCompilerSection(tc_.logger(), LoggingLevel::MaxDetail, Doc("instantiating candidate telescope"),
                             [&] { return instantiateTelescope(c.objectIn, instCtx); });
      Value<B> goalValue = Value<B>::VBuiltin(goal_.goalHead, goal_.goalSpine);
      auto unification = createInstanceUnification<TC, B>(tc_, ctx_, k_.objectIn.instanceOrigin, goalValue, typeValue);
      solveMeta(tc_, k_.objectIn.instanceSolutionMeta, detail::withProvenance<B>(ctx_.creationProvenance, solution),
                ctx_.boundContext);
      std::vector<ConstraintWithContext<B>> added{std::move(unification)};
      for (auto& s : subInstances) {
        if (const auto* sub = std::get_if<InstanceConstraint<B>>(&s.objectIn)) subGoals_.push_back(sub->instanceGoal);
        added.push_back(std::move(s));
      }
      addConstraints(tc_, std::move(added));
    });
  }

  struct Instantiated {
    Value<B> type;
    Syntax::Expr<Ix, B> solution;
    std::vector<ConstraintWithContext<B>> subInstances;  // newest first
  };

  Instantiated instantiateTelescope(const InstanceCandidate<B>& candidate, const TypingBoundCtx<B>& instCtx) {
    Syntax::Expr<Ix, B> type = candidate.candidateExpr;
    Syntax::Expr<Ix, B> solution = candidate.candidateSolution;
    std::vector<ConstraintWithContext<B>> gathered;
    const auto env = boundContextEnvOf<TC, B>(tc_, instCtx);
    while (true) {
      auto pi = type.asPi();
      auto lam = solution.asLam();
      if (!pi || !lam) break;
      const Syntax::Binder<Ix, B>& b = pi->binder;
      Syntax::Expr<Ix, B> arg;
      if (b.visibility.isExplicit()) {
        Error::compilerDeveloperError(Doc("Should not have an explicit argument in instance goal telescope"));
      } else if (b.visibility.isImplicit()) {
        TypingBoundCtx<B> metaCtx = solverUsesDependentMetas(tc_) ? instCtx : TypingBoundCtx<B>{};
        arg = freshMeta(tc_, ctx_.creationProvenance, b.type, metaCtx).second.unnormalised;
      } else {
        Value<B> bType = Normalise::NBE::eval<B>(tc_, env, b.type);
        ConstraintContext<B> subCtx = ctx_;
        subCtx.boundContext = instCtx;
        auto [metaExpr, sub] = createSubInstance<TC, B>(tc_, subCtx, k_.objectIn.instanceOrigin, b.relevance, bType);
        arg = metaExpr;
        gathered.insert(gathered.begin(), std::move(sub));
      }
      type = Expr::DeBruijn::substDBInto<Syntax::Expr<Ix, B>>(arg, pi->body);
      solution = Expr::DeBruijn::substDBInto<Syntax::Expr<Ix, B>>(arg, lam->body);
    }
    return Instantiated{Normalise::NBE::eval<B>(tc_, env, type), solution, std::move(gathered)};
  }

  // Raises (rejecting the candidate on trial) when a sub-goal of the
  // candidate, with the trial's solutions, restates the goal.
  void refuseRestatedGoal() {
    if (subGoals_.empty() || !detail::mayBeRestated<B>(goal_)) return;
    for (const Value<B>& sub : subGoals_) {
      const auto* head = sub.asBuiltin();
      if (!head || !(head->builtin == goal_.goalHead)) continue;
      if (!detail::restatesGoal<B>(goal_, substMetas(tc_, sub))) continue;
      logDebug(tc_.logger(), LoggingLevel::MaxDetail, [&] { return Doc("The candidate restates the goal"); });
      raiseTypingError<B>(FailedInstanceConstraint<B>{ctx_, k_.objectIn.instanceOrigin, goal_, {}});
    }
  }

  TC& tc_;
  const InstanceWithContext<B>& k_;
  const ConstraintContext<B>& ctx_;
  InstanceGoal<B> goal_;
  // The goals of the sub-instance constraints of the candidate on trial.
  std::vector<Value<B>> subGoals_;
};

template <class TC, class B>
template <class State>
std::optional<State> Resolver<TC, B>::tryCandidate(const CandidateInContext<B>& c, Changes& changes) {
  using namespace Torvane::Prelude;
  // A candidate that cannot match is rejected without a trial, unless the
  // log shows every trial.
  if (!isLogged(tc_.logger(), LoggingLevel::MaxDetail) && detail::candidateClashesWithGoal<B>(goal_, c.objectIn.candidateExpr))
    return std::nullopt;
  // Printed only for the log: a trial runs for every candidate of every
  // instance constraint.
  const Doc quoted = isLogged(tc_.logger(), LoggingLevel::MaxDetail) ? squotes(prettyCandidate<B>(c)) : Doc();
  return logCompilerPass(tc_.logger(), LoggingLevel::MaxDetail, Doc("trying candidate instance") + " " + quoted,
                         [&]() -> std::optional<State> {
                           const std::int64_t depth = tc_.logger().getCallDepth();
                           State saved = snapshotMetaState(tc_);
                           std::optional<Error::CompileError> failure;
                           std::optional<State> kept;
                           try {
                             {
                               // Only the checker keeps records of deferred constraints.
                               std::optional<Deferred::DeferredInstances::Trial> trial;
                               if constexpr (std::is_same_v<TC, Monad::Class::TypeChecker<B>>)
                                 trial.emplace(tc_.deferredInstances());
                               subGoals_.clear();
                               accept(c);
                               runUnificationSolverOf(tc_, MetaSet{});
                               refuseRestatedGoal();
                               if (trial) changes = trial->changes();
                             }
                             kept = snapshotMetaState(tc_);
                           } catch (const Error::CompileErrorException& e) {
                             restoreMetaState(tc_, saved);
                             if (e.error().template get_if<Error::DevError>()) throw;
                             tc_.logger().setCallDepth(depth);
                             failure = e.error();
                           } catch (...) {
                             restoreMetaState(tc_, saved);
                             throw;
                           }
                           restoreMetaState(tc_, std::move(saved));
                           if (failure) {
                             logDebug(tc_.logger(), LoggingLevel::MaxDetail,
                                      [&] { return line() + "Rejecting" + " " + quoted + " " + "as a possibility"; });
                             logDebug(tc_.logger(), LoggingLevel::MaxDetail,
                                      [&] { return indent(2, Error::Message::prettyCompileError(*failure)) + line(); });
                             return std::nullopt;
                           }
                           logDebug(tc_.logger(), LoggingLevel::MaxDetail,
                                    [&] { return Doc("Keeping") + " " + quoted + " " + "as a possibility" + line(); });
                           return kept;
                         });
}

// The metas an attempt of `k` may read, from those of its goal and its
// solution meta, closed under: the metas of a solved meta's solution and of
// a meta's type, and those of each unification constraint blocked on a meta
// (sides and blockers). A trial solves metas of the goal, the solution meta
// and fresh ones, and the constraints it wakes mention only metas of this
// set; of a meta's context it reads the length alone.
template <class B>
std::vector<MetaID> metasAnAttemptReads(Monad::Class::TypeChecker<B>& tc, const InstanceWithContext<B>& k) {
  using Stored = Monad::Class::ContextualisedUnificationConstraint<B>;
  // Copies (O(1), persistent) that keep the visited nodes alive.
  const auto store = tc.getMetaState().unificationConstraints;
  const auto substitution = tc.getMetaState().currentSubstitution;
  std::unordered_map<std::int64_t, std::vector<const Stored*>> blockedOn;
  store.forEach([&](const Stored& c) {
    if (c.contextOf.blockedBy)
      for (MetaID m : *c.contextOf.blockedBy) blockedOn[m.id].push_back(&c);
  });
  std::unordered_set<std::int64_t> reached;
  std::unordered_set<const Stored*> joined;
  std::vector<MetaID> pending;
  std::vector<MetaID> out;
  auto reach = [&](MetaID m) {
    if (reached.insert(m.id).second) pending.push_back(m);
  };
  auto reachIn = [&](const auto& x) {
    for (MetaID m : Meta::Variable::metasIn(x)) reach(m);
  };
  // Solutions and types share nodes (a let's type holds the values around
  // it): a shared node is walked once over the whole search.
  std::unordered_set<const void*> seen;
  auto reachInExpr = [&](const Syntax::Expr<Ix, B>& root) {
    Syntax::Rewrite::forEachSubterm(root, [&](const Syntax::Expr<Ix, B>& e) {
      if (!e.hasMetas()) return false;
      // A meta over a run of variables: its arguments mention no meta, and
      // are not built to find that out.
      if (auto run = e.metaRun()) {
        reach(run->meta);
        return false;
      }
      if (const auto* m = e.asMeta()) reach(m->meta);
      return !e.isShared() || seen.insert(e.node()).second;
    });
  };
  reachIn(k.objectIn.instanceGoal);
  reach(k.objectIn.instanceSolutionMeta);
  while (!pending.empty()) {
    const MetaID m = pending.back();
    pending.pop_back();
    out.push_back(m);
    if (const auto* solution = substitution.lookup(m)) reachInExpr(solution->body.unnormalised);
    reachInExpr(Monad::Class::getMetaType(tc, m));
    auto it = blockedOn.find(m.id);
    if (it == blockedOn.end()) continue;
    for (const Stored* c : it->second) {
      if (!joined.insert(c).second) continue;
      reachIn(c->objectIn);
      for (MetaID b : *c->contextOf.blockedBy) reach(b);
    }
  }
  return out;
}

// Whether an attempt of a deferred constraint would read what the attempt
// that deferred it read: its record stands, and no unification constraint
// waits unblocked (a trial would run it).
template <class B>
bool attemptWouldRepeat(Monad::Class::TypeChecker<B>& tc, const InstanceWithContext<B>& k) {
  return tc.deferredInstances().unchanged(k.contextOf.constraintID, k.objectIn.instanceSolutionMeta) &&
         !tc.getMetaState().unificationConstraints.hasUnblocked(MetaSet{});
}

// Resolves one instance constraint (already taken out of the store) with
// the instance table `table` (a map from type-class builtin to its
// candidates).
// Stores k again, blocked on every unsolved meta.
template <class TC, class B>
void deferUntilAMetaIsSolved(TC& tc, InstanceWithContext<B> k) {
  if constexpr (std::is_same_v<TC, Monad::Class::TypeChecker<B>>) {
    k.contextOf.blockedBy = Monad::Class::unsolvedMetasNow(tc);
    Monad::Class::addInstanceConstraint<B>(tc, std::move(k));
  } else {
    k.contextOf.blockedBy = getUnsolvedMetas(tc);
    std::vector<ConstraintWithContext<B>> again;
    again.push_back(ConstraintWithContext<B>{Type::Core::Constraint<B>(std::move(k.objectIn)), std::move(k.contextOf)});
    addConstraints(tc, again);
  }
}
// The same with the goal `goal`.
template <class TC, class B>
void deferUntilAMetaIsSolved(TC& tc, const InstanceWithContext<B>& k, Value<B> goal) {
  InstanceWithContext<B> again{InstanceConstraint<B>{k.objectIn.instanceOrigin, k.objectIn.instanceSolutionMeta,
                                                     k.objectIn.instanceRelevance, std::move(goal)},
                               k.contextOf};
  deferUntilAMetaIsSolved<TC, B>(tc, std::move(again));
}

template <class TC, class B, class Table>
void resolveInstance(TC& tc, const Table& table, const InstanceWithContext<B>& k0) {
  using namespace Torvane::Prelude;
  // Trials of a deferred constraint are skipped only on the checker itself
  // (it keeps the records) and when the log does not show them.
  constexpr bool onChecker = std::is_same_v<TC, Monad::Class::TypeChecker<B>>;
  const bool skippable = onChecker && !isLogged(tc.logger(), LoggingLevel::MaxDetail);
  // A standing record covers the goal's metas and the solution meta: none
  // was solved since k0 was deferred with its goal substituted, so k0 is
  // already as substitution would make it and goes back as it is.
  if constexpr (onChecker)
    if (skippable && attemptWouldRepeat<B>(tc, k0)) {
      deferUntilAMetaIsSolved<TC, B>(tc, k0);
      return;
    }
  const InstanceWithContext<B> k{substMetas(tc, k0.objectIn), k0.contextOf};
  const ConstraintContext<B>& ctx = k.contextOf;
  logForced<TC, B>(tc, k);
  InstanceGoal<B> goal = parseInstanceGoal<B>(k.objectIn.instanceGoal);
  auto deferAgain = [&] { deferUntilAMetaIsSolved<TC, B>(tc, k, Value<B>::VBuiltin(goal.goalHead, goal.goalSpine)); };

  std::vector<CandidateInContext<B>> builtinCandidates;
  if (auto it = table.find(goal.goalHead); it != table.end())
    for (const auto& c : it->second) builtinCandidates.push_back(CandidateInContext<B>{c, ctx.boundContext});
  std::vector<CandidateInContext<B>> contextCandidates = findContextCandidates<B>(ctx.boundContext, goal.goalHead);
  logDebug(tc.logger(), LoggingLevel::MaxDetail, [&] {
    return line() + "Builtin candidates:" + line() + indent(2, prettyCandidates<B>(builtinCandidates)) + line() +
           "Context candidates:" + line() + indent(2, prettyCandidates<B>(contextCandidates)) + line();
  });

  std::vector<CandidateInContext<B>> all = builtinCandidates;
  all.insert(all.end(), contextCandidates.begin(), contextCandidates.end());

  using State = decltype(snapshotMetaState(tc));
  Resolver<TC, B> resolver(tc, k, goal);
  struct Survivor {
    const CandidateInContext<B>* candidate;
    State state;
    typename Resolver<TC, B>::Changes changes;
  };
  std::vector<Survivor> survivors;
  for (const auto& c : all) {
    typename Resolver<TC, B>::Changes changes;
    if (std::optional<State> s = resolver.template tryCandidate<State>(c, changes))
      survivors.push_back(Survivor{&c, std::move(*s), std::move(changes)});
  }

  if (survivors.empty()) {
    auto origin = substMetas(tc, k.objectIn.instanceOrigin);
    raiseTypingError<B>(FailedInstanceConstraint<B>{ctx, std::move(origin), std::move(goal), std::move(all)});
  }
  if (survivors.size() == 1) {
    logDebug(tc.logger(), LoggingLevel::MaxDetail, [&] {
      return Doc("Accepting only remaining candidate:") + " " + squotes(prettyCandidate<B>(*survivors[0].candidate));
    });
    restoreMetaState(tc, std::move(survivors[0].state));
    if constexpr (onChecker) tc.deferredInstances().apply(survivors[0].changes);
    return;
  }
  logDebug(tc.logger(), LoggingLevel::MaxDetail, Doc("Multiple possible candidates found so deferring."));
  deferAgain();
  // The trials ran on this state with no unblocked unification constraint:
  // what they read is recorded, so that attempts may be skipped while it
  // stays the same.
  if constexpr (onChecker)
    if (skippable && !tc.getMetaState().unificationConstraints.hasUnblocked(MetaSet{}))
      tc.deferredInstances().watch(k.contextOf.constraintID, k.objectIn.instanceSolutionMeta, metasAnAttemptReads<B>(tc, k));
}

namespace detail {

// The constraints deferred again unchanged in a row within one cycle of
// the instance solver, held until the row ends and then stored as one run,
// blocked on every meta unsolved then: what storing each at its turn would
// give, as nothing changes the state between them. A row made of one piece
// of one stored run shares that run's vector; any other row is copied into
// a vector of its own.
template <class B>
class DeferredRow {
  using T = InstanceWithContext<B>;
  using Run = typename Store::ConstraintStore<T>::Run;

public:
  // Members [from, to) of `run`.
  void addMembers(const Run& run, std::size_t from, std::size_t to) {
    if (from == to) return;
    if (!copied_) {
      if (!piece_) {
        piece_ = run;
        piece_->begin = from;
        piece_->end = to;
        return;
      }
      if (piece_->members == run.members && piece_->end == from) {
        piece_->end = to;
        return;
      }
    }
    copy();
    for (std::size_t i = from; i < to; ++i) copied_->push_back((*run.members)[i]);
  }
  void add(T c) {
    copy();
    copied_->push_back(std::move(c));
  }
  // Stores the row (if any) as a run and starts an empty one.
  void store(Monad::Class::TypeChecker<B>& tc) {
    if (!piece_ && !copied_) return;
    MetaSet blocking = Monad::Class::unsolvedMetasNow(tc);
    Run run;
    if (piece_) {
      run = std::move(*piece_);
    } else {
      auto positions = std::make_shared<std::unordered_map<std::int64_t, std::size_t>>();
      positions->reserve(copied_->size());
      for (std::size_t i = 0; i < copied_->size(); ++i) {
        (*copied_)[i].contextOf.blockedBy = blocking;
        positions->emplace((*copied_)[i].contextOf.constraintID, i);
      }
      run.end = copied_->size();
      run.members = std::make_shared<const std::vector<T>>(std::move(*copied_));
      run.positions = std::move(positions);
    }
    run.blocking = std::move(blocking);
    run.stamp = tc.deferredInstances().stamp();
    piece_.reset();
    copied_.reset();
    Monad::Class::addInstanceRun<B>(tc, std::move(run));
  }

private:
  void copy() {
    if (copied_) return;
    copied_.emplace();
    if (!piece_) return;
    copied_->reserve(piece_->size());
    for (std::size_t i = piece_->begin; i < piece_->end; ++i) copied_->push_back((*piece_->members)[i]);
    piece_.reset();
  }

  std::optional<Run> piece_;
  std::optional<std::vector<T>> copied_;
};

} // namespace detail

// Runs `solve` over the checker's instance constraints until a cycle finds
// nothing to attempt, as `runConstraintSolverTaking` does, each attempt in
// a "trying:" section. A constraint whose attempt would repeat the one that
// deferred it (`attemptWouldRepeat`: the instance solver would put it back
// as it is, without trials) is not handed to `solve`: it goes back in the
// row of such constraints, stored as one run when the row ends. The order,
// the blocking sets and the metas solved are those of attempting each in
// turn. Every member of a run repeated when the run was stored, and stays
// so while its record stands and no unification constraint waits
// unblocked; the records dropped since are followed from the run's stamp,
// so a run woken whole and put back whole costs O(1) plus the records
// dropped, not a look at each member. The log shows every trial, so with
// it nothing is skipped.
template <class B, class Printer, class Solve>
void runInstanceSolver(Monad::Class::TypeChecker<B>& tc, Printer&& print, Solve&& solve, MetaSet recentlySolved) {
  using T = InstanceWithContext<B>;
  using Run = typename Store::ConstraintStore<T>::Run;
  const bool skipping = !isLogged(tc.logger(), LoggingLevel::MaxDetail);
  auto repeats = [&](const T& c) { return skipping && attemptWouldRepeat<B>(tc, c); };
  auto unificationWaits = [&] { return tc.getMetaState().unificationConstraints.hasUnblocked(MetaSet{}); };
  while (true) {
    auto items = Monad::Class::takeUnblockedInstanceItems<B>(tc, recentlySolved);
    if (items.empty()) return;
    recentlySolved = trackSolvedMetas(tc, [&] {
      detail::DeferredRow<B> row;
      auto attempt = [&](const T& c) {
        row.store(tc);
        Torvane::Prelude::logCompilerSection(
            tc.logger(), LoggingLevel::MaxDetail, [&] { return Doc("trying:") + " " + print(c); }, [&] { solve(c); });
      };
      // The members of a run from `from` on, each attempted or deferred
      // again as `repeats` decides.
      auto eachMember = [&](const Run& run, std::size_t from) {
        for (std::size_t i = from; i < run.end; ++i) {
          if (repeats((*run.members)[i]))
            row.addMembers(run, i, i + 1);
          else
            attempt(run.member(i));
        }
      };
      auto wholeRun = [&](const Run& run) {
        if (!skipping || !run.positions) return eachMember(run, run.begin);
        const auto& records = tc.deferredInstances();
        // The members whose records were dropped since `seen`.
        std::size_t seen = run.stamp;
        std::set<std::size_t> dropped;
        auto follow = [&] {
          const bool followed = records.droppedSince(seen, [&](std::int64_t id) {
            auto it = run.positions->find(id);
            if (it != run.positions->end() && it->second >= run.begin && it->second < run.end) dropped.insert(it->second);
          });
          seen = records.stamp();
          return followed;
        };
        std::size_t i = run.begin;
        while (i < run.end) {
          if (!follow()) return eachMember(run, i);
          auto next = dropped.lower_bound(i);
          const std::size_t stop = next == dropped.end() ? run.end : *next;
          if (i < stop && !unificationWaits()) {
            row.addMembers(run, i, stop);
            i = stop;
            continue;
          }
          attempt(run.member(i));
          ++i;
        }
      };
      try {
        for (auto& item : items) {
          if (T* c = std::get_if<0>(&item)) {
            if (repeats(*c))
              row.add(std::move(*c));
            else
              attempt(*c);
            continue;
          }
          wholeRun(std::get<1>(item));
        }
      } catch (...) {
        row.store(tc);
        throw;
      }
      row.store(tc);
    });
  }
}

} // namespace Torvane::Compile::Type::Constraint::InstanceSolver
