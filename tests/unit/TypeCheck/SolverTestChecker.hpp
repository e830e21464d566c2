/*
 * Stands in for the type checker when solver templates are run in tests. Checker keeps its mutable
 * solving data in one CheckerState value, so a snapshot is a plain copy and a restore a plain
 * assignment. freshMeta appends a meta, solveMeta stores its solution as a closed function, and
 * substMetas applies that function to the arguments a use of the meta carries.
 * runUnificationSolver drives the constraint loop over the stored unifications, while instance
 * constraints are just collected. The free functions after the class forward to its methods, and
 * the builders at the end make the contexts and values that tests feed in.
 */
#pragma once
// A small checker context for the solver tests: metas with their contexts
// and solutions, the two constraint lists, constraint numbers and solved-
// meta tracking, over the standard builtins, with log records collected.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Torvane/Compile/Normalise/Monad.hpp"
#include "Torvane/Compile/Normalise/NBE.hpp"
#include "Torvane/Compile/Type/Constraint/Core.hpp"
#include "Torvane/Compile/Type/Constraint/UnificationSolver.hpp"
#include "Torvane/Prelude/Logging.hpp"

namespace Torvane::SolverTest {

using B = Syntax::Builtin;
using namespace Compile::Type::Constraint::Core;
using Compile::Normalise::Monad::EvalOptions;
using Compile::Normalise::Monad::MonadNorm;
using Compile::Prelude::Contexts::NormDeclCtx;
using Expr::Normalised::Env;
using IxExpr = Syntax::Expr<Ix, B>;
using Val = Value<B>;
using Ctx = TypingBoundCtx<B>;

struct MetaRecord {
  Syntax::Provenance provenance;
  IxExpr type;
  Ctx context;
};

// Copied whole by snapshotMetaState and put back whole by restoreMetaState. A restore therefore
// also drops metas and constraints added since, and their numbers are handed out again. Log
// records live outside this struct and survive a restore.
struct CheckerState {
  std::vector<MetaRecord> metas;  // meta m at position m
  std::map<MetaID, GluedExpr<B>> solutions;
  std::vector<UnificationWithContext<B>> unifications;
  std::vector<InstanceWithContext<B>> instances;
  std::int64_t nextConstraintID = 0;
  // A stack with one set for each running trackSolvedMetas call, the innermost at the back.
  std::vector<MetaSet> tracking;
};

class Checker final : public MonadNorm<B> {
public:
  // The user's postulates "f", "g", "h" are in scope (abstract, so they
  // never unfold).
  explicit Checker(Torvane::Prelude::LoggingLevel level = Torvane::Prelude::LoggingLevel::MaxDetail) : logger_(backend_, level) {
    for (const char* name : {"f", "g", "h"}) {
      // All three postulates get universe 0 as their type; freeVar applies them to any spine
      // without consulting it.
      IxExpr t = IxExpr::Universe({}, Syntax::UniverseLevel{0});
      decls_[Syntax::Identifier{Syntax::Module::User, name}] =
          Compile::Prelude::Contexts::TypingDeclCtxEntry<B>{{}, GluedExpr<B>{t, Val::VUniverse(Syntax::UniverseLevel{0})}, std::nullopt};
    }
  }

  // MonadNorm
  Torvane::Prelude::Logger& logger() override { return logger_; }
  EvalOptions getEvalOptions() const override { return EvalOptions{true}; }
  const NormDeclCtx<B>& getDeclSubstitution() const override { return decls_; }
  MonadNorm<B>& norm() { return *this; }

  // Switches freshMetaExpr between metas that depend on the context and metas without arguments.
  // freshMeta itself ignores the flag and uses the context it is given.
  bool dependentMetas = true;
  bool useDependentMetas() const { return dependentMetas; }

  CheckerState state;
  CheckerState getMetaState() const { return state; }
  void putMetaState(CheckerState s) { state = std::move(s); }

  // The texts of the log records so far.
  std::vector<std::string> logs() const {
    std::vector<std::string> out;
    for (const auto& m : backend_.records()) out.push_back(m.textOf);
    return out;
  }
  bool logged(const std::string& text) const {
    for (const auto& m : backend_.records())
      if (m.textOf.find(text) != std::string::npos) return true;
    return false;
  }

  // ---- Metas

  const MetaRecord& info(MetaID m) const { return state.metas.at(static_cast<std::size_t>(m.id)); }
  Ctx getMetaCtx(MetaID m) const { return info(m).context; }
  IxExpr getMetaType(MetaID m) const { return info(m).type; }
  Syntax::Provenance getMetaProvenance(MetaID m) const { return info(m).provenance; }
  // The solution comes back as it was stored, so it may still mention metas solved later;
  // substMetas deals with those.
  std::optional<GluedExpr<B>> lookupMetaSolution(MetaID m) const {
    auto it = state.solutions.find(m);
    if (it == state.solutions.end()) return std::nullopt;
    return it->second;
  }

  std::pair<MetaID, GluedExpr<B>> freshMeta(const Syntax::Provenance& p, const IxExpr& type, const Ctx& ctx) {
    // The number is the next position in the list, which info relies on to find the record.
    // Removing an entry from the middle would shift the records of all later metas.
    MetaID m{static_cast<std::int64_t>(state.metas.size())};
    state.metas.push_back(MetaRecord{p, type, ctx});
    const auto n = static_cast<std::int64_t>(ctx.size());
    std::vector<Syntax::Arg<Ix, B>> args;
    Spine<B> spine;
    for (std::int64_t i = 0; i < n; ++i) {
      // The same variable is written twice, as an index counted from the innermost binder and as a
      // level counted from the outermost. With n = 2 the expression gets indices 1, 0 and the
      // spine levels 0, 1, so both list the arguments outermost first.
      args.push_back(Syntax::explicitArg(IxExpr::BoundVar(p, Ix(n - 1 - i)), p));
      spine.push_back(Syntax::explicitArg(Val::VBoundVar(Lv(i)), p));
    }
    IxExpr e = Syntax::normAppList(p, IxExpr::Meta(p, m), std::move(args));
    return {m, GluedExpr<B>{e, Val::VMeta(m, std::move(spine))}};
  }
  GluedExpr<B> freshMetaExpr(const Syntax::Provenance& p, const IxExpr& type, const Ctx& ctx) {
    // With dependentMetas off the context is empty, so the loop in freshMeta adds no arguments and
    // the result is the bare meta.
    return freshMeta(p, type, dependentMetas ? ctx : Ctx{}).second;
  }

  // Stores the solution closed over the meta's context.
  void solveMeta(MetaID m, const IxExpr& solution, const Ctx&) {
    if (state.solutions.count(m)) Compile::Error::compilerDeveloperError(Torvane::Prelude::Doc("meta-variable already solved"));
    IxExpr closed = solution;
    // Wraps one lambda per binder of the meta's own recorded context; the context passed by the
    // caller is not used. Each step wraps the previous result, so the binder visited last ends up
    // outermost and takes the first argument of the spine. The universe 0 on each lambda is a
    // placeholder, not the binder's real type.
    info(m).context.forEach([&](const Syntax::Binder<Ix, B>& b) {
      Syntax::BinderDisplayForm d{Syntax::BinderNamingForm::OnlyName(Syntax::nameOf(b).value_or("_")), true};
      closed = IxExpr::Lam(Syntax::Provenance{},
                           Syntax::Binder<Ix, B>{Syntax::Provenance{}, d, Syntax::Visibility::Explicit(), b.relevance,
                                                 IxExpr::Universe(Syntax::Provenance{}, Syntax::UniverseLevel{0})},
                           closed);
    });
    // The empty environment is enough because the lambdas have bound the context's variables.
    Val v = Compile::Normalise::NBE::eval<B>(*this, Env<B>{}, closed);
    state.solutions[m] = GluedExpr<B>{closed, v};
    // The innermost set alone is updated here; trackSolvedMetas passes it outwards when it ends.
    if (!state.tracking.empty()) state.tracking.back().insertInPlace(m);
  }

  MetaSet getUnsolvedMetas() const {
    MetaSet out;
    for (std::size_t i = 0; i < state.metas.size(); ++i)
      if (!state.solutions.count(MetaID{static_cast<std::int64_t>(i)})) out.insertInPlace(MetaID{static_cast<std::int64_t>(i)});
    return out;
  }

  template <class F>
  MetaSet trackSolvedMetas(F&& action) {
    state.tracking.emplace_back();
    action();
    MetaSet top = state.tracking.back();
    state.tracking.pop_back();
    // Metas solved by a nested call count for the enclosing one too: if the inner action solves ?3
    // and the outer one ?1, the inner call returns {?3} and the outer {?1, ?3}.
    if (!state.tracking.empty()) state.tracking.back().unionInPlace(top);
    return top;
  }

  // ---- Substitution

  Val substMetas(const Val& v) {
    // A solved meta is replaced by its solution applied to the spine, and the result is
    // substituted again because the solution may itself contain solved metas. This ends only if
    // solutions do not refer back to themselves in a cycle.
    if (auto m = v.asMeta()) {
      if (auto sol = lookupMetaSolution(m->meta))
        return substMetas(Compile::Normalise::NBE::evalApp<B>(*this, sol->normalised, m->spine()));
      // A run of variables holds no meta: kept as one node, as the
      // checker's substitution keeps it.
      if (m->run()) return v;
      return Val::VMeta(m->meta, substSpine(m->spine()));
    }
    if (auto pi = v.asPi()) {
      auto binder = pi->binder;
      binder.type = substMetas(binder.type);
      return Val::VPi(binder, substMetas(pi->body));
    }
    if (auto f = v.asFreeVar()) return Val::VFreeVar(f->identifier, substSpine(f->spine));
    if (auto b = v.asBoundVar()) return Val::VBoundVar(b->level, substSpine(b->spine));
    if (auto b = v.asBuiltin()) return Val::VBuiltin(b->builtin, substSpine(b->spine));
    // Any other kind of value is returned without looking inside it.
    return v;
  }
  Spine<B> substSpine(Spine<B> spine) {
    for (auto& a : spine) a.expr = substMetas(a.expr);
    return spine;
  }
  UnificationConstraint<B> substMetas(const UnificationConstraint<B>& u) {
    return UnificationConstraint<B>{u.origin, substMetas(u.lhs), substMetas(u.rhs)};
  }
  InstanceConstraint<B> substMetas(const InstanceConstraint<B>& k) {
    InstanceConstraint<B> out = k;
    // Just the goal is rewritten; the origin and the solution meta stay as they were.
    out.instanceGoal = substMetas(k.instanceGoal);
    return out;
  }
  InstanceConstraintOrigin<B> substMetas(const InstanceConstraintOrigin<B>& o) { return o; }

  // The value with solutions substituted, and the metas blocking its head.
  std::pair<Val, MetaSet> forceHead(const ConstraintContext<B>&, const Val& v) {
    // Substitution comes first, so a meta found at the head below is one without a solution.
    Val w = substMetas(v);
    MetaSet blockers;
    if (auto m = w.asMeta()) blockers.insertInPlace(m->meta);
    // A builtin also waits on explicit arguments that are themselves metas: a type applied to ?2
    // is blocked by ?2. Implicit and instance arguments do not count, nor do metas nested deeper
    // in an argument.
    if (auto b = w.asBuiltin())
      for (const auto& a : b->spine)
        if (auto m = a.expr.asMeta(); m && a.visibility.isExplicit()) blockers.insertInPlace(m->meta);
    return {w, blockers};
  }

  // ---- Constraints

  ConstraintContext<B> copyContext(const ConstraintContext<B>& c) {
    ConstraintContext<B> out = c;
    out.constraintID = state.nextConstraintID++;
    // The copy is a new constraint with its own number, so it must not inherit what the old one
    // was waiting for.
    out.blockedBy.reset();
    return out;
  }
  ConstraintContext<B> freshContext(const Ctx& ctx = {}) {
    ConstraintContext<B> out;
    out.constraintID = state.nextConstraintID++;
    out.boundContext = ctx;
    return out;
  }
  void addUnificationConstraints(std::vector<UnificationWithContext<B>> cs) {
    for (auto& c : cs) state.unifications.push_back(std::move(c));
  }
  void addConstraints(std::vector<ConstraintWithContext<B>> cs) {
    for (auto& c : cs) {
      // Sorts the mixed list into the two stores, keeping the relative order within each kind.
      if (auto u = std::get_if<UnificationConstraint<B>>(&c.objectIn))
        state.unifications.push_back({*u, c.contextOf});
      else
        state.instances.push_back({std::get<InstanceConstraint<B>>(c.objectIn), c.contextOf});
    }
  }

  // The solver loop reads the list as a copy and writes it back through the setter, so solving a
  // constraint may append to state.unifications without disturbing the list being walked.
  void runUnificationSolver(const MetaSet& recent) {
    runConstraintSolver<Checker, UnificationWithContext<B>>(
        *this, [](const UnificationWithContext<B>& c) { return prettyUnification<B>(c); },
        [&] { return state.unifications; }, [&](std::vector<UnificationWithContext<B>> cs) { state.unifications = std::move(cs); },
        [&](const UnificationWithContext<B>& c) {
          Compile::Type::Constraint::UnificationSolver::solveUnificationConstraint<Checker, B>(*this, c);
        },
        recent);
  }

private:
  // Must stay declared before logger_, which is constructed from it, since members are initialised
  // in declaration order.
  Torvane::Prelude::DelayedBackend backend_;
  Torvane::Prelude::Logger logger_;
  NormDeclCtx<B> decls_;
};

// ---- The checker's free functions, as the solvers call them

inline bool solverUsesDependentMetas(Checker& tc) { return tc.dependentMetas; }
// These overloads must stay in Checker's namespace: an unqualified call in a template with a
// Checker argument finds them there by argument-dependent lookup.
inline Ctx getMetaCtx(Checker& tc, MetaID m) { return tc.getMetaCtx(m); }
inline IxExpr getMetaType(Checker& tc, MetaID m) { return tc.getMetaType(m); }
inline Syntax::Provenance getMetaProvenance(Checker& tc, MetaID m) { return tc.getMetaProvenance(m); }
inline std::optional<GluedExpr<B>> lookupMetaSolution(Checker& tc, MetaID m) { return tc.lookupMetaSolution(m); }
inline void solveMeta(Checker& tc, MetaID m, const IxExpr& e, const Ctx& ctx) { tc.solveMeta(m, e, ctx); }
inline std::pair<MetaID, GluedExpr<B>> freshMeta(Checker& tc, const Syntax::Provenance& p, const IxExpr& t, const Ctx& ctx) {
  return tc.freshMeta(p, t, ctx);
}
inline ConstraintContext<B> copyContext(Checker& tc, const ConstraintContext<B>& c) { return tc.copyContext(c); }
inline void addUnificationConstraints(Checker& tc, std::vector<UnificationWithContext<B>> cs) {
  tc.addUnificationConstraints(std::move(cs));
}
inline void addConstraints(Checker& tc, std::vector<ConstraintWithContext<B>> cs) { tc.addConstraints(std::move(cs)); }
template <class T>
T substMetas(Checker& tc, const T& x) {
  return tc.substMetas(x);
}
inline MetaSet getUnsolvedMetas(Checker& tc) { return tc.getUnsolvedMetas(); }
template <class F>
MetaSet trackSolvedMetas(Checker& tc, F&& f) {
  return tc.trackSolvedMetas(std::forward<F>(f));
}
inline std::pair<Val, MetaSet> forceHeadOf(Checker& tc, const ConstraintContext<B>& ctx, const Val& v) {
  return tc.forceHead(ctx, v);
}
inline CheckerState snapshotMetaState(Checker& tc) { return tc.getMetaState(); }
inline void restoreMetaState(Checker& tc, CheckerState s) { tc.putMetaState(std::move(s)); }
inline void runUnificationSolverOf(Checker& tc, const MetaSet& recent) { tc.runUnificationSolver(recent); }

// ---- Builders

inline Syntax::Binder<Ix, B> binder(const std::string& name, IxExpr type = IxExpr::Universe({}, Syntax::UniverseLevel{0}),
                                    Syntax::Visibility v = Syntax::Visibility::Explicit()) {
  return Syntax::Binder<Ix, B>{{}, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName(name), true}, v,
                               Syntax::Relevance::Relevant, std::move(type)};
}
// The last name becomes the innermost binder. After context({"m", "n"}), var(0) is m and var(1) is
// n.
inline Ctx context(const std::vector<std::string>& outermostFirst) {
  Ctx ctx;
  for (const auto& n : outermostFirst) ctx = ctx.push(binder(n));
  return ctx;
}
inline Val var(std::int64_t level) { return Val::VBoundVar(Lv(level)); }
inline VArg<B> ex(Val v) { return Syntax::explicitArg(std::move(v)); }
// As a builtin's argument, a meta wrapped by im or inst is not reported as a blocker by forceHead,
// while one wrapped by ex is.
inline VArg<B> im(Val v) { return Syntax::mkArg(Syntax::Provenance{}, Syntax::Visibility::Implicit(), Syntax::Relevance::Relevant, std::move(v)); }
inline VArg<B> inst(Val v) { return Syntax::mkArg(Syntax::Provenance{}, Syntax::Visibility::Instance(), Syntax::Relevance::Relevant, std::move(v)); }
// Builds a reference only and records nothing. Looking up the meta's type or context throws unless
// freshMeta has already created that number.
inline Val meta(std::int64_t m, Spine<B> spine = {}) { return Val::VMeta(MetaID{m}, std::move(spine)); }
inline Val freeVar(const std::string& name, Spine<B> spine = {}) {
  return Val::VFreeVar(Syntax::Identifier{Syntax::Module::User, name}, std::move(spine));
}
inline Val type(Syntax::BuiltinType t, Spine<B> spine = {}) { return Val::VBuiltin(B(t), std::move(spine)); }
inline Val natLit(std::int64_t n) { return Val::VBuiltin(B(Syntax::BuiltinConstructor::LNat(n))); }
inline Val universe(std::int64_t l) { return Val::VUniverse(Syntax::UniverseLevel{l}); }

} // namespace Torvane::SolverTest
