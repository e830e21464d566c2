#pragma once
// The checker's capabilities and state (module
// Torvane.Compile.Type.Monad.Class):
//
//  - `TypeSystem<B>` / concept `HasTypeSystem<B>`: what a typing system
//    supplies to the one generic checker, selected by its builtin set B
//    (see docs/architecture.md, "The type checker and its typing systems");
//  - `TypeCheckerState<B>`: the state of one declaration's checking (metas,
//    solutions, active constraints, counters);
//  - `TypeChecker<B>`: the checker object every checking operation takes by
//    reference (the `MonadTypeChecker` capability and its carrier
//    `TypeCheckerT`). It holds the state, the logger, the typing
//    declaration context and the instance table, and it is the normaliser's
//    context (`MonadNorm<B>`) inside the checker;
//  - the operations on metas and on the constraint store, as free
//    functions taking the checker first.
//
// Every change of the state goes through `modifyMetaCtx`, which replaces it
// as a whole; a function that throws leaves it unchanged. The state's
// containers are persistent (Meta/Trie.hpp), so a copy of the state is
// O(1): `getMetaState()` is a snapshot, `catching` restores the state the
// action started with when it fails, and a hypothetical run (Monad.hpp)
// works on its own copy.
//
// The operations are defined in Class.tpp and instantiated per builtin set
// as `CheckerFamily<B>` (see Monad/Instantiate.tpp).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Normalise/Monad.hpp"
#include "Torvane/Compile/Prelude/Contexts.hpp"
#include "Torvane/Compile/Prelude/Contextualised.hpp"
#include "Torvane/Compile/Type/Constraint/Deferred.hpp"
#include "Torvane/Compile/Type/Constraint/Store.hpp"
#include "Torvane/Compile/Type/Core.hpp"
#include "Torvane/Compile/Type/Meta/Map.hpp"
#include "Torvane/Compile/Type/Meta/Set.hpp"
#include "Torvane/Compile/Type/Meta/Substitution.hpp"
#include "Torvane/Compile/Type/Meta/Trie.hpp"
#include "Torvane/Compile/Type/Meta/Variable.hpp"
#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Type::Monad::Class {

using Expr::DeBruijn::Ix;
using Expr::DeBruijn::Lv;
using Expr::Normalised::Env;
using Expr::Normalised::GluedExpr;
using Expr::Normalised::Value;
using Meta::Map::MetaMap;
using Meta::Set::MetaSet;
using Meta::Substitution::MetaSubstitution;
using Meta::Trie::PersistentVector;
using Meta::Variable::MetaInfo;
using Normalise::Monad::EvalOptions;
using Normalise::Monad::MonadNorm;
using Syntax::Identifier;
using Syntax::MetaID;
using Syntax::Name;
using Syntax::Provenance;
using Torvane::Prelude::Doc;
using Torvane::Prelude::Logger;

using Core::ConstraintContext;
using Core::ConstraintID;
using Core::TypingBoundCtx;

template <class B>
using ContextualisedConstraint = Core::WithConstraintContext<Core::Constraint<B>, B>;
template <class B>
using ContextualisedUnificationConstraint = Core::WithConstraintContext<Core::UnificationConstraint<B>, B>;
template <class B>
using ContextualisedInstanceConstraint = Core::WithConstraintContext<Core::InstanceConstraint<B>, B>;

// The declarations checked so far, by identifier.
template <class B>
using TypingDeclCtx = Compile::Prelude::Contexts::NormDeclCtx<B>;
template <class B>
using TypingDeclCtxEntry = Compile::Prelude::Contexts::TypingDeclCtxEntry<B>;

// The instance table: each type-class builtin of the typing system with its
// candidates, in reverse order of definition.
template <class B>
using InstanceCandidates = std::map<B, std::vector<Core::InstanceCandidate<B>>>;

// ---- The checker state ------------------------------------------------------------------

// One set per open solved-meta tracking region; the innermost region is
// the LAST element. The sets are persistent, so copying the state stays
// cheap however many metas a region has seen.
using SolvedMetaRegion = Meta::Trie::IntTrie<bool>;
using SolvedMetaState = std::vector<SolvedMetaRegion>;

SolvedMetaState enterSolvedMetaTrackingRegion(SolvedMetaState s);
SolvedMetaState exitSolvedMetaTrackingRegion(SolvedMetaState s);
SolvedMetaState registerSolvedMeta(MetaID m, SolvedMetaState s);
MetaSet getMostRecentlySolvedMetas(const SolvedMetaState& s);

template <class B>
struct TypeCheckerState {
  // The entry of meta m is at position m (metas are numbered 0, 1, ... in
  // order of creation).
  PersistentVector<MetaInfo<B>> metaInfo;
  // The solution of every solved meta, closed over the meta's context (see
  // MetaSolution).
  MetaSubstitution<B> currentSubstitution;
  // The active constraints, in insertion order.
  Constraint::Store::ConstraintStore<ContextualisedUnificationConstraint<B>> unificationConstraints;
  Constraint::Store::ConstraintStore<ContextualisedInstanceConstraint<B>> typeClassConstraints;
  // The counter of fresh binder names.
  std::int64_t freshNameState = 0;
  SolvedMetaState solvedMetaState;
  // Every meta solved, the latest first (see SolveLog).
  Core::SolveLog solveLog = -1;
  // The number the next constraint context receives.
  ConstraintID nextConstraintID = 0;
};

template <class B>
TypeCheckerState<B> emptyTypeCheckerState() {
  return TypeCheckerState<B>{};
}

// ---- The checker object ------------------------------------------------------------------

template <class B>
class TypeChecker final : public MonadNorm<B> {
public:
  TypeChecker(Logger& logger, TypingDeclCtx<B> declCtx, InstanceCandidates<B> instances,
              TypeCheckerState<B> state = emptyTypeCheckerState<B>())
      : logger_(&logger),
        decls_(std::make_shared<const TypingDeclCtx<B>>(std::move(declCtx))),
        instances_(std::make_shared<const InstanceCandidates<B>>(std::move(instances))),
        state_(std::move(state)) {}
  // The same over a declaration context and an instance table that are
  // shared, not copied (one checker per declaration of a long program).
  TypeChecker(Logger& logger, std::shared_ptr<const TypingDeclCtx<B>> declCtx,
              std::shared_ptr<const InstanceCandidates<B>> instances, TypeCheckerState<B> state = emptyTypeCheckerState<B>())
      : logger_(&logger), decls_(std::move(declCtx)), instances_(std::move(instances)), state_(std::move(state)) {}

  // -- The normaliser's context: finite quantifiers unfolded, the typing
  //    declaration context as the declaration substitution.
  Logger& logger() override { return *logger_; }
  EvalOptions getEvalOptions() const override { return EvalOptions{true}; }
  const TypingDeclCtx<B>& getDeclSubstitution() const override { return *decls_; }

  // -- The declarations checked so far.
  const TypingDeclCtx<B>& getDeclContext() const noexcept { return *decls_; }

  // Runs k() with the declaration added to the declaration context (its
  // type and body evaluated first, in the context as it is); the addition
  // is visible only inside k, also when k throws.
  template <class K>
  decltype(auto) addDeclContext(const Syntax::Decl<Ix, B>& decl, K&& k) {
    return addDeclContext(Syntax::identifierOf(decl), typingDeclCtxEntryOf(decl), std::forward<K>(k));
  }
  template <class K>
  decltype(auto) addDeclContext(const Identifier& identifier, TypingDeclCtxEntry<B> entry, K&& k) {
    auto extended = std::make_shared<TypingDeclCtx<B>>(*decls_);
    extended->insert_or_assign(identifier, std::move(entry));
    DeclScope scope(*this, std::move(extended));
    return std::forward<K>(k)();
  }
  // The entry of a checked declaration: its annotations, its glued type
  // and the value of its body.
  TypingDeclCtxEntry<B> typingDeclCtxEntryOf(const Syntax::Decl<Ix, B>& decl);

  // -- The checker state.
  // The current state (a snapshot: copying it is O(1)).
  const TypeCheckerState<B>& getMetaState() const noexcept { return state_; }
  // Replaces the state by f(copy of the state). When f throws, the state
  // stays as it was.
  template <class F>
  void modifyMetaCtx(F&& f) {
    TypeCheckerState<B> next = f(TypeCheckerState<B>(state_));
    state_ = std::move(next);
  }

  // Changes the state in place by f(state&), saving the copy of the whole
  // state `modifyMetaCtx` makes (the solver loop takes out and stores a
  // constraint for nearly every attempt). Only for updates of the store
  // lists, which copy whatever a snapshot shares before changing it and
  // can fail only when memory runs out.
  template <class F>
  void modifyMetaCtxInPlace(F&& f) {
    f(state_);
  }

  // -- Fresh names: "_x0", "_x1", ... (the type is not used).
  Name getFreshName(const Syntax::Expr<Ix, B>& /*type*/) {
    const std::int64_t n = state_.freshNameState;
    modifyMetaCtx([](TypeCheckerState<B> s) {
      ++s.freshNameState;
      return s;
    });
    return "_x" + std::to_string(n);
  }
  void clearFreshNames() {
    modifyMetaCtx([](TypeCheckerState<B> s) {
      s.freshNameState = 0;
      return s;
    });
  }

  // -- The instance table.
  const InstanceCandidates<B>& getInstanceCandidates() const noexcept { return *instances_; }

  // -- The environment of a bound context's own variables (what
  // `typingBoundContextToEnv` gives). The last one is remembered: checking
  // enters one binder at a time, so the next context is mostly the last
  // one or it with one binder more, and its environment costs O(1) instead
  // of a walk over the whole context (a meta or constraint made under n
  // binders would otherwise cost O(n) here alone).
  Env<B> boundContextEnv(const TypingBoundCtx<B>& ctx) {
    if (ctx.empty()) return Env<B>{};
    if (!sameBoundContext(ctx, lastBoundCtx_)) {
      if (sameBoundContext(ctx.tail(), lastBoundCtx_))
        lastBoundEnv_ = lastBoundEnv_.extend(Syntax::nameOf(ctx.front()),
                                             Value<B>::VBoundVar(Lv(static_cast<std::int64_t>(ctx.size()) - 1)));
      else if (const Env<B>* outer = outerEnvOf(ctx))
        lastBoundEnv_ = *outer;  // copy-and-swap: taken before the old head is released
      else
        lastBoundEnv_ = Compile::Prelude::Contexts::typingBoundContextToEnv<B>(ctx);
      lastBoundCtx_ = ctx;
    }
    return lastBoundEnv_;
  }

  // -- The unsolved metas last listed, with the substitution, solve log and
  // number of metas they were listed from: a deferred constraint is blocked
  // on every unsolved meta, and many are deferred while the state stays as
  // it was or differs by a few solutions.
  struct UnsolvedMetasMemo {
    MetaSubstitution<B> substitution;  // a copy: its nodes stay alive, so the version compares safely
    std::size_t metaCount = 0;
    Core::SolveLog log = -1;
    MetaSet unsolved;
    bool filled = false;
  };
  UnsolvedMetasMemo& unsolvedMetasMemo() noexcept { return unsolvedMemo_; }

  // -- Solved metas by the value node of their solution. A solution made
  // from a value that holds another meta's solution (the element type of
  // each level of a nested literal holds the one of the level below) names
  // that meta when it is written, instead of the solution read back in full
  // at every level. Only metas without a context whose solution mentions no
  // variable are remembered; an entry counts while the meta's stored value
  // is still that node (a restored state may have dropped the solution).
  void rememberSolutionValue(MetaID m, const Value<B>& v) {
    solutionValues_.insert_or_assign(v.node(), std::pair<Value<B>, MetaID>{v, m});
  }
  std::optional<MetaID> solvedMetaWithValue(const Value<B>& v) const {
    auto it = solutionValues_.find(v.node());
    if (it == solutionValues_.end()) return std::nullopt;
    const Meta::Substitution::MetaSolution<B>* stored = state_.currentSubstitution.lookup(it->second.second);
    if (!stored || stored->ignored != 0 || !stored->body.normalised.sameNode(v)) return std::nullopt;
    return it->second.second;
  }

  // -- The last declaration substMetas gave back, and the solve log of the
  // state it was substituted in. Nothing in it is solved there, so in a
  // state with the same log (nothing solved since, or a state restored to
  // that point) substituting it again gives it back as it is: generalising
  // substitutes a declaration just substituted, and each such walk visits
  // all of it (every level of a nested literal). Holding the declaration
  // keeps its nodes alive, so they compare safely by address.
  struct SubstitutedDecl {
    Syntax::Decl<Ix, B> decl;
    Core::SolveLog log = -1;
  };
  std::optional<SubstitutedDecl>& substitutedDecl() noexcept { return substitutedDecl_; }

  // -- What each stored solution mentions, for the substitutions and the
  // occurs check (see Meta::Substitution::SolutionMentions; it depends on
  // the solution's node only, so a restored state needs nothing here).
  Meta::Substitution::SolutionMentions<B>& solutionMentions() noexcept { return solutionMentions_; }

  // -- The deferred instance constraints whose next attempt may be skipped
  // (kept beside the state, not in it: see Constraint/Deferred.hpp).
  Constraint::Deferred::DeferredInstances& deferredInstances() noexcept { return deferred_; }
  // What the default step keeps between its runs (its own type, see
  // Constraint/InstanceDefaultSolver.hpp).
  std::shared_ptr<void>& defaultsMemo() noexcept { return defaultsMemo_; }

  // Runs action(); if it throws an E, the state is put back to what it was
  // when the action started and handler(const E&) gives the result. Other
  // exceptions pass through (the state is not restored for them). The
  // logger's call depth is not restored here (see Logger::catching).
  template <class E = Compile::Error::CompileErrorException, class A, class H>
  decltype(auto) catching(A&& action, H&& handler) {
    TypeCheckerState<B> saved = state_;
    try {
      return std::forward<A>(action)();
    } catch (const E& e) {
      state_ = std::move(saved);
      return std::forward<H>(handler)(e);
    }
  }

private:
  class DeclScope {
  public:
    DeclScope(TypeChecker& tc, std::shared_ptr<const TypingDeclCtx<B>> inner) : tc_(tc), saved_(std::move(tc.decls_)) {
      tc_.decls_ = std::move(inner);
    }
    ~DeclScope() { tc_.decls_ = std::move(saved_); }
    DeclScope(const DeclScope&) = delete;
    DeclScope& operator=(const DeclScope&) = delete;

  private:
    TypeChecker& tc_;
    std::shared_ptr<const TypingDeclCtx<B>> saved_;
  };

  // Two contexts are the same list when they share their innermost node
  // (the remembered context keeps its node alive, so an address is never
  // reused while it is compared with).
  static bool sameBoundContext(const TypingBoundCtx<B>& a, const TypingBoundCtx<B>& b) noexcept {
    return a.size() == b.size() && (a.empty() || &a.front() == &b.front());
  }
  // When ctx is the remembered context without its innermost binders (the
  // walk back out of a nest of binders, such as the function types of a
  // signature, each checked on the way out), the same number of entries
  // dropped from the remembered environment; null otherwise. Costs one step
  // per binder dropped, so a walk out of n binders costs O(n) in all where a
  // new environment at each would cost O(n^2).
  const Env<B>* outerEnvOf(const TypingBoundCtx<B>& ctx) const noexcept {
    if (ctx.size() >= lastBoundCtx_.size() || lastBoundEnv_.size() != lastBoundCtx_.size()) return nullptr;
    const TypingBoundCtx<B>* c = &lastBoundCtx_;
    const Env<B>* e = &lastBoundEnv_;
    while (c->size() > ctx.size()) {
      c = &c->tail();
      e = &e->tail();
    }
    return sameBoundContext(*c, ctx) ? e : nullptr;
  }

  Logger* logger_;
  std::shared_ptr<const TypingDeclCtx<B>> decls_;
  std::shared_ptr<const InstanceCandidates<B>> instances_;
  TypeCheckerState<B> state_;
  // The last context given to boundContextEnv and its environment.
  TypingBoundCtx<B> lastBoundCtx_;
  Env<B> lastBoundEnv_;
  Constraint::Deferred::DeferredInstances deferred_;
  UnsolvedMetasMemo unsolvedMemo_;
  std::shared_ptr<void> defaultsMemo_;
  // See rememberSolutionValue; each entry holds its node.
  std::unordered_map<const void*, std::pair<Value<B>, MetaID>> solutionValues_;
  std::optional<SubstitutedDecl> substitutedDecl_;
  Meta::Substitution::SolutionMentions<B> solutionMentions_;
};

// ---- The typing-system interface ---------------------------------------------------------

// The declaration a restriction is about: its identifier and provenance.
using DeclProvenance = Compile::Error::DeclProvenance;

// A typing system joins the checker by specialising `TypeSystem<B>` for
// its builtin set B with these static members (the checker is passed
// first; failures are exceptions):
//
//   static Syntax::Expr<Ix, B> convertFromStandardBuiltins(
//       TypeChecker<B>&, const Provenance& occurrence, const Provenance& builtin,
//       const Syntax::Builtin&, std::vector<Syntax::Arg<Ix, B>> args);
//   static bool useDependentMetas();
//   static GluedExpr<B> restrictNetworkType(TypeChecker<B>&, const DeclProvenance&, const GluedExpr<B>&);
//   static GluedExpr<B> restrictDatasetType(TypeChecker<B>&, const DeclProvenance&, const GluedExpr<B>&);
//   static GluedExpr<B> restrictParameterType(TypeChecker<B>&, Syntax::ParameterSort,
//                                             const DeclProvenance&, const GluedExpr<B>&);
//   static void restrictPropertyType(TypeChecker<B>&, const DeclProvenance&, const GluedExpr<B>&);
//   static Syntax::Decl<Ix, B> addAuxiliaryInputOutputConstraints(TypeChecker<B>&, Syntax::Decl<Ix, B>);
//   static bool generateDefaultConstraint(TypeChecker<B>&, const std::optional<Syntax::Decl<Ix, B>>&);
//   static void solveInstance(TypeChecker<B>&, const InstanceCandidates<B>&,
//                             const ContextualisedInstanceConstraint<B>&);
//
// A system may also give
//
//   static GluedExpr<B> restrictPostulateType(TypeChecker<B>&, const DeclProvenance&, const GluedExpr<B>&);
//
// without it a postulate's type stays as checked.
//
// Generic code states `HasTypeSystem<B>` and calls the forwarding free
// functions below.
template <class B>
struct TypeSystem;

template <class B>
concept HasTypeSystem =
    Expr::BuiltinInterface::HasStandardData<B> && Expr::BuiltinInterface::TypableBuiltin<B> &&
    requires(TypeChecker<B>& tc, const Provenance& p, const Syntax::Builtin& b, std::vector<Syntax::Arg<Ix, B>> args,
             const DeclProvenance& dp, const GluedExpr<B>& t, Syntax::ParameterSort ps, Syntax::Decl<Ix, B> d,
             const std::optional<Syntax::Decl<Ix, B>>& od, const InstanceCandidates<B>& table,
             const ContextualisedInstanceConstraint<B>& c) {
      { TypeSystem<B>::convertFromStandardBuiltins(tc, p, p, b, args) } -> std::same_as<Syntax::Expr<Ix, B>>;
      { TypeSystem<B>::useDependentMetas() } -> std::same_as<bool>;
      { TypeSystem<B>::restrictNetworkType(tc, dp, t) } -> std::same_as<GluedExpr<B>>;
      { TypeSystem<B>::restrictDatasetType(tc, dp, t) } -> std::same_as<GluedExpr<B>>;
      { TypeSystem<B>::restrictParameterType(tc, ps, dp, t) } -> std::same_as<GluedExpr<B>>;
      TypeSystem<B>::restrictPropertyType(tc, dp, t);
      { TypeSystem<B>::addAuxiliaryInputOutputConstraints(tc, d) } -> std::same_as<Syntax::Decl<Ix, B>>;
      { TypeSystem<B>::generateDefaultConstraint(tc, od) } -> std::same_as<bool>;
      TypeSystem<B>::solveInstance(tc, table, c);
    };

template <HasTypeSystem B>
Syntax::Expr<Ix, B> convertFromStandardBuiltins(TypeChecker<B>& tc, const Provenance& occurrence,
                                                const Provenance& builtin, const Syntax::Builtin& b,
                                                std::vector<Syntax::Arg<Ix, B>> args) {
  return TypeSystem<B>::convertFromStandardBuiltins(tc, occurrence, builtin, b, std::move(args));
}
template <HasTypeSystem B>
bool useDependentMetas() {
  return TypeSystem<B>::useDependentMetas();
}
template <HasTypeSystem B>
GluedExpr<B> restrictNetworkType(TypeChecker<B>& tc, const DeclProvenance& decl, const GluedExpr<B>& type) {
  return TypeSystem<B>::restrictNetworkType(tc, decl, type);
}
template <HasTypeSystem B>
GluedExpr<B> restrictDatasetType(TypeChecker<B>& tc, const DeclProvenance& decl, const GluedExpr<B>& type) {
  return TypeSystem<B>::restrictDatasetType(tc, decl, type);
}
template <HasTypeSystem B>
GluedExpr<B> restrictParameterType(TypeChecker<B>& tc, Syntax::ParameterSort sort, const DeclProvenance& decl,
                                   const GluedExpr<B>& type) {
  return TypeSystem<B>::restrictParameterType(tc, sort, decl, type);
}
template <HasTypeSystem B>
GluedExpr<B> restrictPostulateType(TypeChecker<B>& tc, const DeclProvenance& decl, const GluedExpr<B>& type) {
  if constexpr (requires { TypeSystem<B>::restrictPostulateType(tc, decl, type); })
    return TypeSystem<B>::restrictPostulateType(tc, decl, type);
  else
    return type;
}
template <HasTypeSystem B>
void restrictPropertyType(TypeChecker<B>& tc, const DeclProvenance& decl, const GluedExpr<B>& type) {
  TypeSystem<B>::restrictPropertyType(tc, decl, type);
}
template <HasTypeSystem B>
Syntax::Decl<Ix, B> addAuxiliaryInputOutputConstraints(TypeChecker<B>& tc, Syntax::Decl<Ix, B> decl) {
  return TypeSystem<B>::addAuxiliaryInputOutputConstraints(tc, std::move(decl));
}
template <HasTypeSystem B>
bool generateDefaultConstraint(TypeChecker<B>& tc, const std::optional<Syntax::Decl<Ix, B>>& decl) {
  return TypeSystem<B>::generateDefaultConstraint(tc, decl);
}
template <HasTypeSystem B>
void solveInstance(TypeChecker<B>& tc, const InstanceCandidates<B>& table, const ContextualisedInstanceConstraint<B>& c) {
  TypeSystem<B>::solveInstance(tc, table, c);
}

// ---- Metas (checker state) ----------------------------------------------------------------

template <class B>
std::int64_t getNumberOfMetasCreated(TypeChecker<B>& tc) {
  return static_cast<std::int64_t>(tc.getMetaState().metaInfo.size());
}

template <class B>
struct CheckerFamily;

// Makes meta number n (n = the number of metas so far) with the given
// provenance, type and context, and gives it with its expression (the meta
// applied to every variable of ctx). Logs "fresh-meta".
template <class B>
std::pair<MetaID, GluedExpr<B>> freshMeta(TypeChecker<B>& tc, const Provenance& p, const Syntax::Expr<Ix, B>& type,
                                          const TypingBoundCtx<B>& ctx) {
  return CheckerFamily<B>::freshMetaImpl(tc, p, type, ctx);
}
// The same meta with its expression only: for a binder's type or a hole,
// whose meta's value is never asked for, the meta's spine over ctx (n
// values under n binders) is not built.
template <class B>
Syntax::Expr<Ix, B> freshMetaTermOnly(TypeChecker<B>& tc, const Provenance& p, const Syntax::Expr<Ix, B>& type,
                                      const TypingBoundCtx<B>& ctx) {
  return CheckerFamily<B>::freshMetaTermOnlyImpl(tc, p, type, ctx);
}

// The record of meta m; an unknown meta (negative, or not below the number
// of metas) is the developer error "Requesting info for unknown meta ?m not
// in context".
template <class B>
MetaInfo<B> getMetaInfo(TypeChecker<B>& tc, MetaID m) {
  return CheckerFamily<B>::getMetaInfoImpl(tc, m);
}
template <class B>
Provenance getMetaProvenance(TypeChecker<B>& tc, MetaID m) {
  return CheckerFamily<B>::getMetaProvenanceImpl(tc, m);
}
// The type as recorded at creation (no substitution).
template <class B>
Syntax::Expr<Ix, B> getMetaType(TypeChecker<B>& tc, MetaID m) {
  return CheckerFamily<B>::getMetaTypeImpl(tc, m);
}
template <class B>
TypingBoundCtx<B> getMetaCtx(TypeChecker<B>& tc, MetaID m) {
  return CheckerFamily<B>::getMetaCtxImpl(tc, m);
}
// The type with the current solutions substituted.
template <class B>
Syntax::Expr<Ix, B> getSubstMetaType(TypeChecker<B>& tc, MetaID m) {
  return CheckerFamily<B>::getSubstMetaTypeImpl(tc, m);
}
template <class B>
std::vector<std::pair<MetaID, Syntax::Expr<Ix, B>>> getSubstMetaTypes(TypeChecker<B>& tc, const MetaSet& metas) {
  return CheckerFamily<B>::getSubstMetaTypesImpl(tc, metas);
}

// Enters `binder` as the innermost entry of m's context. An unknown meta is
// the internal error "Increment meta-ctx for unknown meta-variable ?m"
// (Syntax::developerError) and changes nothing.
template <class B>
void extendBoundCtxOfMeta(TypeChecker<B>& tc, MetaID m, const Syntax::Binder<Ix, B>& binder) {
  return CheckerFamily<B>::extendBoundCtxOfMetaImpl(tc, m, binder);
}

template <class B>
const MetaSubstitution<B>& getMetaSubstitution(TypeChecker<B>& tc) {
  return tc.getMetaState().currentSubstitution;
}

// x with the current solutions substituted. The solutions closed on the
// way are stored back in place of the solutions they came from (the same
// solutions with solved metas replaced), so chains of solutions are
// followed once, not at every substitution.
// A declaration substituted in a state with the same solve log as the one
// substMetas last gave back is that one again (TypeChecker::substitutedDecl).
template <class B>
bool isSubstitutedDecl(TypeChecker<B>& tc, const Syntax::Decl<Ix, B>& d) {
  const auto& last = tc.substitutedDecl();
  if (!last || last->log != tc.getMetaState().solveLog || last->decl.index() != d.index()) return false;
  if (!Syntax::typeOf(last->decl).sameNode(Syntax::typeOf(d))) return false;
  const Syntax::Expr<Ix, B>* body = Syntax::bodyOf(d);
  return !body || Syntax::bodyOf(last->decl)->sameNode(*body);
}

template <class B, class T>
T substMetas(TypeChecker<B>& tc, const T& x) {
  constexpr bool isDecl = std::is_same_v<T, Syntax::Decl<Ix, B>>;
  const MetaSubstitution<B> s = tc.getMetaState().currentSubstitution;  // O(1) copy, stable during the walk
  if (s.empty()) return x;
  if constexpr (isDecl)
    if (isSubstitutedDecl(tc, x)) return x;
  const Core::SolveLog log = tc.getMetaState().solveLog;
  Meta::Substitution::MetaSubstituter<B> sub(tc, s, tc.solutionMentions(), log);
  T out = Meta::Substitution::substIn(sub, x);
  if constexpr (isDecl) tc.substitutedDecl() = typename TypeChecker<B>::SubstitutedDecl{out, log};
  auto closed = sub.closedSolutions();
  if (!closed.empty())
    tc.modifyMetaCtx([&](TypeCheckerState<B> state) {
      for (const auto& [m, solution] : closed) state.currentSubstitution = state.currentSubstitution.insert(m, solution);
      return state;
    });
  for (const auto& [m, solution] : closed) tc.solutionMentions().rememberSolution(m, solution);
  // The closed values stand for their metas from now on (see
  // rememberSolutionValue).
  for (const auto& [m, solution] : closed)
    if (solution.ignored == 0 && solution.body.unnormalised.looseIndicesBelow(0) && getMetaCtx(tc, m).empty())
      tc.rememberSolutionValue(m, solution.body.normalised);
  return out;
}

// The metas 0 .. n-1 that have no solution.
template <class B>
MetaSet getUnsolvedMetas(TypeChecker<B>& tc) {
  return CheckerFamily<B>::getUnsolvedMetasImpl(tc);
}
// The same set described, in O(1): the number of metas and a copy of the
// substitution (persistent, so the copy shares its nodes and stays as it is
// while the state's changes). What a constraint blocked on every unsolved
// meta holds.
template <class B>
MetaSet unsolvedMetasNow(TypeChecker<B>& tc) {
  const auto& s = tc.getMetaState();
  return MetaSet::unsolvedBelow(static_cast<std::int64_t>(s.metaInfo.size()),
                                [substitution = s.currentSubstitution](MetaID m) { return substitution.member(m); });
}

// Records `solution` (an expression over m's context) as m's solution,
// closed over that context (`abstractOverCtx`, without the lambdas of the
// outermost variables it does not mention: see MetaSolution) and
// evaluated. Logs
// "solved ?m as <solution>" with the names of `printingCtx`. Developer
// errors: m unknown; m already solved ("meta-variable ?m already solved
// as ... but is being re-solved as ..."); m reachable from its own solution
// through the current solutions ("Meta variable ?m found in own solution
// '<solution>'"). Nothing is stored on an error.
template <class B>
void solveMeta(TypeChecker<B>& tc, MetaID m, const Syntax::Expr<Ix, B>& solution,
               const TypingBoundCtx<B>& printingCtx) {
  return CheckerFamily<B>::solveMetaImpl(tc, m, solution, printingCtx);
}

// e wrapped in one explicit lambda per binder of ctx, the outermost binder
// outermost; each lambda is shown by name ("_" for a binder without one),
// keeps the binder's relevance, and has the type placeholder `Type 0`.
template <class B>
Syntax::Expr<Ix, B> abstractOverCtx(const TypingBoundCtx<B>& ctx, Syntax::Expr<Ix, B> e) {
  return CheckerFamily<B>::abstractOverCtxImpl(ctx, std::move(e));
}

// When m's context is not empty, solves m with a fresh meta of the same
// type and provenance and an empty context, and answers true; otherwise
// changes nothing and answers false.
template <class B>
bool removeMetaDependencies(TypeChecker<B>& tc, MetaID m) {
  return CheckerFamily<B>::removeMetaDependenciesImpl(tc, m);
}

// Runs action() inside a solved-meta tracking region and gives the metas
// solved while it ran (also in regions nested inside it); the action's
// result is dropped. If the action throws, the region is closed before the
// exception leaves.
template <class B, class A>
MetaSet trackSolvedMetas(TypeChecker<B>& tc, A&& action) {
  tc.modifyMetaCtx([](TypeCheckerState<B> s) {
    s.solvedMetaState = enterSolvedMetaTrackingRegion(std::move(s.solvedMetaState));
    return s;
  });
  auto close = [&] {
    MetaSet solved = getMostRecentlySolvedMetas(tc.getMetaState().solvedMetaState);
    tc.modifyMetaCtx([](TypeCheckerState<B> s) {
      s.solvedMetaState = exitSolvedMetaTrackingRegion(std::move(s.solvedMetaState));
      return s;
    });
    return solved;
  };
  try {
    std::forward<A>(action)();
  } catch (...) {
    close();
    throw;
  }
  return close();
}

// Logs "Clearing meta-variable context" and restarts the whole state.
template <class B>
void clearMetaCtx(TypeChecker<B>& tc) {
  return CheckerFamily<B>::clearMetaCtxImpl(tc);
}

// e with its value in env.
template <class B>
GluedExpr<B> glueNBE(TypeChecker<B>& tc, const Env<B>& env, const Syntax::Expr<Ix, B>& e) {
  return CheckerFamily<B>::glueNBEImpl(tc, env, e);
}

// The type of a checked declaration; a missing one is the scoping
// developer error for the pass "type-checking".
template <class B>
Syntax::Expr<Ix, B> getDeclType(TypeChecker<B>& tc, const Identifier& identifier) {
  return CheckerFamily<B>::getDeclTypeImpl(tc, identifier);
}

template <class B>
Name getBinderNameOrFreshName(TypeChecker<B>& tc, const std::optional<Name>& name, const Syntax::Expr<Ix, B>& type) {
  return name ? *name : tc.getFreshName(type);
}

// ---- The constraint store --------------------------------------------------------------

template <class B>
ConstraintID generateFreshConstraintID(TypeChecker<B>& tc) {
  return CheckerFamily<B>::generateFreshConstraintIDImpl(tc);
}

// A fresh number, the same provenances and bound context, not blocked.
template <class B>
ConstraintContext<B> copyContext(TypeChecker<B>& tc, const ConstraintContext<B>& ctx) {
  return CheckerFamily<B>::copyContextImpl(tc, ctx);
}

// Evaluates both types in ctx and adds `Unify origin expected actual`
// (numbered, provenances p, not blocked).
template <class B>
void createFreshUnificationConstraint(TypeChecker<B>& tc, const Provenance& p, const TypingBoundCtx<B>& ctx,
                                      const Core::UnificationConstraintOrigin<B>& origin,
                                      const Syntax::Expr<Ix, B>& expected, const Syntax::Expr<Ix, B>& actual) {
  return CheckerFamily<B>::createFreshUnificationConstraintImpl(tc, p, ctx, origin, expected, actual);
}

// Append to the store (logging "add-constraints [...]" unless empty).
template <class B>
void addUnificationConstraints(TypeChecker<B>& tc, const std::vector<ContextualisedUnificationConstraint<B>>& cs) {
  return CheckerFamily<B>::addUnificationConstraintsImpl(tc, cs);
}
template <class B>
void addInstanceConstraints(TypeChecker<B>& tc, const std::vector<ContextualisedInstanceConstraint<B>>& cs) {
  return CheckerFamily<B>::addInstanceConstraintsImpl(tc, cs);
}
template <class B>
void addConstraints(TypeChecker<B>& tc, const std::vector<ContextualisedConstraint<B>>& cs) {
  return CheckerFamily<B>::addConstraintsImpl(tc, cs);
}
// One instance constraint appended, moved into the store: a constraint
// deferred again goes back without the copies a list of constraints makes
// (the log, which shows it, takes the list path).
template <class B>
void addInstanceConstraint(TypeChecker<B>& tc, ContextualisedInstanceConstraint<B> c) {
  if (Torvane::Prelude::isLogged(tc.logger(), Torvane::Prelude::LoggingLevel::MaxDetail)) {
    addInstanceConstraints(tc, std::vector<ContextualisedInstanceConstraint<B>>{std::move(c)});
    return;
  }
  tc.modifyMetaCtxInPlace([&](TypeCheckerState<B>& s) { s.typeClassConstraints.pushBackInPlace(std::move(c)); });
}

// Replace the store's lists (no logging).
template <class B>
void setUnificationConstraints(TypeChecker<B>& tc, const std::vector<ContextualisedUnificationConstraint<B>>& cs) {
  return CheckerFamily<B>::setUnificationConstraintsImpl(tc, cs);
}
template <class B>
void setInstanceConstraints(TypeChecker<B>& tc, const std::vector<ContextualisedInstanceConstraint<B>>& cs) {
  return CheckerFamily<B>::setInstanceConstraintsImpl(tc, cs);
}
template <class B>
void setConstraints(TypeChecker<B>& tc, const std::vector<ContextualisedConstraint<B>>& cs) {
  return CheckerFamily<B>::setConstraintsImpl(tc, cs);
}

// Takes out of the list, in store order, the constraints that are not
// blocked or whose blocking metas meet `recentlySolved` (no logging).
template <class B>
std::vector<ContextualisedUnificationConstraint<B>> takeUnblockedUnificationConstraints(TypeChecker<B>& tc,
                                                                                   const MetaSet& recentlySolved) {
  std::vector<ContextualisedUnificationConstraint<B>> out;
  tc.modifyMetaCtxInPlace([&](TypeCheckerState<B>& s) { out = s.unificationConstraints.takeUnblocked(recentlySolved); });
  return out;
}
// The same, a run of constraints deferred together taken as one item.
template <class B>
std::vector<typename Constraint::Store::ConstraintStore<ContextualisedInstanceConstraint<B>>::Taken>
takeUnblockedInstanceItems(TypeChecker<B>& tc, const MetaSet& recentlySolved) {
  std::vector<typename Constraint::Store::ConstraintStore<ContextualisedInstanceConstraint<B>>::Taken> out;
  tc.modifyMetaCtxInPlace([&](TypeCheckerState<B>& s) { out = s.typeClassConstraints.takeUnblockedItems(recentlySolved); });
  return out;
}
// Appends a run of instance constraints (as appending each, blocked on the
// run's set; not logged, as the log shows no run).
template <class B>
void addInstanceRun(TypeChecker<B>& tc, typename Constraint::Store::ConstraintStore<ContextualisedInstanceConstraint<B>>::Run run) {
  tc.modifyMetaCtxInPlace([&](TypeCheckerState<B>& s) { s.typeClassConstraints.pushBackRunInPlace(std::move(run)); });
}
template <class B>
std::vector<ContextualisedInstanceConstraint<B>> takeUnblockedInstanceConstraints(TypeChecker<B>& tc,
                                                                             const MetaSet& recentlySolved) {
  std::vector<ContextualisedInstanceConstraint<B>> out;
  tc.modifyMetaCtxInPlace([&](TypeCheckerState<B>& s) { out = s.typeClassConstraints.takeUnblocked(recentlySolved); });
  return out;
}

template <class B>
std::vector<ContextualisedUnificationConstraint<B>> getActiveUnificationConstraints(TypeChecker<B>& tc) {
  return tc.getMetaState().unificationConstraints.toVector();
}
template <class B>
std::vector<ContextualisedInstanceConstraint<B>> getActiveInstanceConstraints(TypeChecker<B>& tc) {
  return tc.getMetaState().typeClassConstraints.toVector();
}
// Whether any constraint is active, and whether any would be attempted
// given the recently solved metas (neither copies a list).
template <class B>
bool hasActiveConstraints(TypeChecker<B>& tc) {
  const auto& s = tc.getMetaState();
  return !s.unificationConstraints.empty() || !s.typeClassConstraints.empty();
}
template <class B>
bool hasUnblockedConstraints(TypeChecker<B>& tc, const MetaSet& recentlySolved) {
  const auto& s = tc.getMetaState();
  return s.unificationConstraints.hasUnblocked(recentlySolved) || s.typeClassConstraints.hasUnblocked(recentlySolved);
}
// The unification constraints, then the instance ones, each in store order.
template <class B>
std::vector<ContextualisedConstraint<B>> getActiveConstraints(TypeChecker<B>& tc) {
  return CheckerFamily<B>::getActiveConstraintsImpl(tc);
}

// The metas of `type` and every meta linked to them through chains of
// constraints of cs that mention both.
template <class B>
MetaSet getMetasLinkedToMetasIn(const std::vector<ContextualisedConstraint<B>>& cs, const Syntax::Expr<Ix, B>& type) {
  return CheckerFamily<B>::getMetasLinkedToMetasInImpl(cs, type);
}
template <class B>
MetaSet getMetasLinkedToMetasIn(TypeChecker<B>&, const std::vector<ContextualisedConstraint<B>>& cs,
                                const Syntax::Expr<Ix, B>& type) {
  return getMetasLinkedToMetasIn<B>(cs, type);
}

// "?m : <type>" (type in the verbose form).
template <class B>
Doc prettyMetaInternal(MetaID m, const Syntax::Expr<Ix, B>& type) {
  return CheckerFamily<B>::prettyMetaInternalImpl(m, type);
}
// The meta with its type as recorded.
template <class B>
Doc prettyMeta(TypeChecker<B>& tc, MetaID m) {
  return CheckerFamily<B>::prettyMetaImpl(tc, m);
}
// The metas with their substituted types, as a set.
template <class B>
Doc prettyMetas(TypeChecker<B>& tc, const MetaSet& metas) {
  return CheckerFamily<B>::prettyMetasImpl(tc, metas);
}

// The document of one constraint without its context: "#n.  lhs ~ rhs" or
// "#n.  ?m <= goal", values quoted at the size of the constraint's bound
// context and printed with its names.
template <class B>
Doc prettyConstraintWithoutContext(const ContextualisedUnificationConstraint<B>& c) {
  return CheckerFamily<B>::prettyConstraintWithoutContextImpl(c);
}
template <class B>
Doc prettyConstraintWithoutContext(const ContextualisedInstanceConstraint<B>& c) {
  return CheckerFamily<B>::prettyConstraintWithoutContextImpl(c);
}

// The family's functions, instantiated together for a builtin set with
// `template struct CheckerFamily<B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class B>
struct CheckerFamily {
  TORVANE_FAMILY_OF_LAYER(TypeCheck, B);
  static std::pair<MetaID, GluedExpr<B>> freshMetaImpl(TypeChecker<B>& tc, const Provenance& p,
                                                       const Syntax::Expr<Ix, B>& type, const TypingBoundCtx<B>& ctx);
  static Syntax::Expr<Ix, B> freshMetaTermOnlyImpl(TypeChecker<B>& tc, const Provenance& p, const Syntax::Expr<Ix, B>& type,
                                                   const TypingBoundCtx<B>& ctx);
  static MetaInfo<B> getMetaInfoImpl(TypeChecker<B>& tc, MetaID m);
  static Provenance getMetaProvenanceImpl(TypeChecker<B>& tc, MetaID m);
  static Syntax::Expr<Ix, B> getMetaTypeImpl(TypeChecker<B>& tc, MetaID m);
  static TypingBoundCtx<B> getMetaCtxImpl(TypeChecker<B>& tc, MetaID m);
  static Syntax::Expr<Ix, B> getSubstMetaTypeImpl(TypeChecker<B>& tc, MetaID m);
  static std::vector<std::pair<MetaID, Syntax::Expr<Ix, B>>> getSubstMetaTypesImpl(TypeChecker<B>& tc,
                                                                                   const MetaSet& metas);
  static void extendBoundCtxOfMetaImpl(TypeChecker<B>& tc, MetaID m, const Syntax::Binder<Ix, B>& binder);
  static MetaSet getUnsolvedMetasImpl(TypeChecker<B>& tc);
  static void solveMetaImpl(TypeChecker<B>& tc, MetaID m, const Syntax::Expr<Ix, B>& solution,
                            const TypingBoundCtx<B>& printingCtx);
  static Syntax::Expr<Ix, B> abstractOverCtxImpl(const TypingBoundCtx<B>& ctx, Syntax::Expr<Ix, B> e);
  static bool removeMetaDependenciesImpl(TypeChecker<B>& tc, MetaID m);
  static void clearMetaCtxImpl(TypeChecker<B>& tc);
  static GluedExpr<B> glueNBEImpl(TypeChecker<B>& tc, const Env<B>& env, const Syntax::Expr<Ix, B>& e);
  static Syntax::Expr<Ix, B> getDeclTypeImpl(TypeChecker<B>& tc, const Identifier& identifier);
  static ConstraintID generateFreshConstraintIDImpl(TypeChecker<B>& tc);
  static ConstraintContext<B> copyContextImpl(TypeChecker<B>& tc, const ConstraintContext<B>& ctx);
  static void createFreshUnificationConstraintImpl(TypeChecker<B>& tc, const Provenance& p,
                                                   const TypingBoundCtx<B>& ctx,
                                                   const Core::UnificationConstraintOrigin<B>& origin,
                                                   const Syntax::Expr<Ix, B>& expected,
                                                   const Syntax::Expr<Ix, B>& actual);
  static void addUnificationConstraintsImpl(TypeChecker<B>& tc,
                                            const std::vector<ContextualisedUnificationConstraint<B>>& cs);
  static void addInstanceConstraintsImpl(TypeChecker<B>& tc,
                                         const std::vector<ContextualisedInstanceConstraint<B>>& cs);
  static void addConstraintsImpl(TypeChecker<B>& tc, const std::vector<ContextualisedConstraint<B>>& cs);
  static void setUnificationConstraintsImpl(TypeChecker<B>& tc,
                                            const std::vector<ContextualisedUnificationConstraint<B>>& cs);
  static void setInstanceConstraintsImpl(TypeChecker<B>& tc,
                                         const std::vector<ContextualisedInstanceConstraint<B>>& cs);
  static void setConstraintsImpl(TypeChecker<B>& tc, const std::vector<ContextualisedConstraint<B>>& cs);
  static std::vector<ContextualisedConstraint<B>> getActiveConstraintsImpl(TypeChecker<B>& tc);
  static MetaSet getMetasLinkedToMetasInImpl(const std::vector<ContextualisedConstraint<B>>& cs,
                                             const Syntax::Expr<Ix, B>& type);
  static Doc prettyMetaInternalImpl(MetaID m, const Syntax::Expr<Ix, B>& type);
  static Doc prettyMetaImpl(TypeChecker<B>& tc, MetaID m);
  static Doc prettyMetasImpl(TypeChecker<B>& tc, const MetaSet& metas);
  static Doc prettyConstraintWithoutContextImpl(const ContextualisedUnificationConstraint<B>& c);
  static Doc prettyConstraintWithoutContextImpl(const ContextualisedInstanceConstraint<B>& c);
};

} // namespace Torvane::Compile::Type::Monad::Class
