#pragma once
// Definitions of the checker-state and constraint-store operations
// (Class.hpp). Include only from the .cpp that instantiates them for a
// builtin set.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Normalise/NBE.hpp"
#include "Torvane/Compile/Prelude/Unnormalise.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Compile/Type/Monad/Class.hpp"
#include "Torvane/Prelude/Prettyprinter.hpp"

namespace Torvane::Compile::Type::Monad::Class {

namespace detail {

using Torvane::Prelude::LoggingLevel;

template <class B>
Syntax::Expr<Ix, B> universe0() {
  return Syntax::Expr<Ix, B>::Universe(Provenance{}, Syntax::UniverseLevel{0});
}

// The entry of meta m; nullptr for an unknown meta.
template <class B>
const MetaInfo<B>* findMetaInfo(const TypeCheckerState<B>& s, MetaID m) {
  return s.metaInfo.at(m.id);
}

[[noreturn]] inline void unknownMetaError(MetaID m) {
  Compile::Error::compilerDeveloperError(Doc("Requesting info for unknown meta") + " " + Print::prettyMetaID(m) + " " +
                                         "not in context");
}

// A value quoted at the size of a bound context and printed with its names.
template <class B>
Doc prettyValueIn(const TypingBoundCtx<B>& ctx, const Value<B>& v) {
  auto e = Compile::Prelude::Unnormalise::unnormalise<B>(Lv(static_cast<std::int64_t>(ctx.size())), v);
  return Print::prettyFriendly(Compile::Prelude::WithContext(e, ctx));
}

template <class T>
Doc prettyConstraintList(const std::vector<T>& cs) {
  std::vector<Doc> docs;
  docs.reserve(cs.size());
  for (const auto& c : cs) docs.push_back(prettyConstraintWithoutContext(c));
  return Torvane::Prelude::align(Torvane::Prelude::list(docs));
}

} // namespace detail

// ---- The checker object ---------------------------------------------------------------------

template <class B>
TypingDeclCtxEntry<B> TypeChecker<B>::typingDeclCtxEntryOf(const Syntax::Decl<Ix, B>& decl) {
  const Env<B> empty;
  const auto& type = Syntax::typeOf(decl);
  GluedExpr<B> glued{type, Normalise::NBE::eval<B>(*this, empty, type)};
  if (const auto* f = std::get_if<Syntax::DefFunction<Syntax::Expr<Ix, B>>>(&decl))
    return TypingDeclCtxEntry<B>{f->annotations, std::move(glued), Normalise::NBE::eval<B>(*this, empty, f->body)};
  return TypingDeclCtxEntry<B>{{}, std::move(glued), std::nullopt};
}

// ---- Metas ------------------------------------------------------------------------------------

template <class B>
Syntax::Expr<Ix, B> CheckerFamily<B>::freshMetaTermOnlyImpl(TypeChecker<B>& tc, const Provenance& p,
                                                            const Syntax::Expr<Ix, B>& type, const TypingBoundCtx<B>& ctx) {
  const MetaID m{getNumberOfMetasCreated(tc)};
  tc.modifyMetaCtx([&](TypeCheckerState<B> s) {
    s.metaInfo = s.metaInfo.pushBack(MetaInfo<B>{p, type, ctx});
    return s;
  });
  Syntax::Expr<Ix, B> e = Meta::Variable::makeMetaTerm<B>(p, m, ctx);
  Torvane::Prelude::logDebug(tc.logger(), detail::LoggingLevel::MaxDetail, [&] {
    return Doc("fresh-meta") + " " + Print::prettyFriendly(Compile::Prelude::WithContext(e, ctx)) + " " + ":" + " " +
           Print::prettyVerbose(type);
  });
  return e;
}

template <class B>
std::pair<MetaID, GluedExpr<B>> CheckerFamily<B>::freshMetaImpl(TypeChecker<B>& tc, const Provenance& p, const Syntax::Expr<Ix, B>& type,
                                          const TypingBoundCtx<B>& ctx) {
  const MetaID m{getNumberOfMetasCreated(tc)};
  Syntax::Expr<Ix, B> e = freshMetaTermOnly(tc, p, type, ctx);
  return {m, GluedExpr<B>{std::move(e), Meta::Variable::makeMetaValue<B>(p, m, ctx)}};
}

template <class B>
MetaInfo<B> CheckerFamily<B>::getMetaInfoImpl(TypeChecker<B>& tc, MetaID m) {
  const MetaInfo<B>* info = detail::findMetaInfo(tc.getMetaState(), m);
  if (!info) detail::unknownMetaError(m);
  return *info;
}
template <class B>
Provenance CheckerFamily<B>::getMetaProvenanceImpl(TypeChecker<B>& tc, MetaID m) {
  return getMetaInfo(tc, m).metaProvenance;
}
template <class B>
Syntax::Expr<Ix, B> CheckerFamily<B>::getMetaTypeImpl(TypeChecker<B>& tc, MetaID m) {
  return getMetaInfo(tc, m).metaType;
}
template <class B>
TypingBoundCtx<B> CheckerFamily<B>::getMetaCtxImpl(TypeChecker<B>& tc, MetaID m) {
  return getMetaInfo(tc, m).metaCtx;
}
template <class B>
Syntax::Expr<Ix, B> CheckerFamily<B>::getSubstMetaTypeImpl(TypeChecker<B>& tc, MetaID m) {
  return substMetas(tc, getMetaType(tc, m));
}
template <class B>
std::vector<std::pair<MetaID, Syntax::Expr<Ix, B>>> CheckerFamily<B>::getSubstMetaTypesImpl(TypeChecker<B>& tc, const MetaSet& metas) {
  std::vector<std::pair<MetaID, Syntax::Expr<Ix, B>>> out;
  out.reserve(metas.size());
  for (MetaID m : metas) out.emplace_back(m, getSubstMetaType(tc, m));
  return out;
}

template <class B>
void CheckerFamily<B>::extendBoundCtxOfMetaImpl(TypeChecker<B>& tc, MetaID m, const Syntax::Binder<Ix, B>& binder) {
  tc.modifyMetaCtx([&](TypeCheckerState<B> s) {
    const MetaInfo<B>* info = detail::findMetaInfo(s, m);
    if (!info)
      Syntax::developerError(Torvane::Prelude::layoutAsText(Doc("Increment meta-ctx for unknown meta-variable") + " " +
                                                            Print::prettyMetaID(m)));
    s.metaInfo = s.metaInfo.set(m.id, Meta::Variable::extendMetaCtx(binder, *info));
    return s;
  });
  tc.deferredInstances().touched(m);
}

template <class B>
MetaSet CheckerFamily<B>::getUnsolvedMetasImpl(TypeChecker<B>& tc) {
  const auto& s = tc.getMetaState();
  auto& memo = tc.unsolvedMetasMemo();
  const std::size_t n = s.metaInfo.size();
  // With the same substitution only metas made since need a look-up.
  const bool sameSolutions = memo.filled && n >= memo.metaCount && memo.substitution.sameVersion(s.currentSubstitution);
  if (sameSolutions && n == memo.metaCount) return memo.unsolved;
  // Solutions go in only through solveMeta, which logs them: when the
  // state's log leads back to the memo's position, the metas solved since
  // are those on the way, and the others keep the status they had (the
  // other insertions only close the solutions of solved metas). A position
  // of -1 is not unique (a fresh and a cleared state), so it never counts.
  std::vector<MetaID> solvedSince;
  bool descends = false;
  if (!sameSolutions && memo.filled && memo.log >= 0) {
    Core::SolveLog at = s.solveLog;
    while (at > memo.log && solvedSince.size() <= memo.unsolved.size()) {
      const auto* entry = tc.solutionMentions().solvedAt(at);
      if (!entry) break;
      solvedSince.push_back(entry->meta);
      at = entry->earlier;
    }
    descends = at == memo.log;
  }
  std::vector<MetaID> out;
  std::int64_t from = 0;
  if (sameSolutions || descends) {
    std::sort(solvedSince.begin(), solvedSince.end());
    const auto limit = static_cast<std::int64_t>(n);
    out.reserve(memo.unsolved.size());
    for (MetaID m : memo.unsolved)
      if (m.id < limit && !std::binary_search(solvedSince.begin(), solvedSince.end(), m)) out.push_back(m);
    from = static_cast<std::int64_t>(memo.metaCount);
  }
  for (auto i = from; i < static_cast<std::int64_t>(n); ++i)
    if (!s.currentSubstitution.member(MetaID{i})) out.push_back(MetaID{i});
  MetaSet unsolved = MetaSet::fromAscending(std::move(out));
  memo = {s.currentSubstitution, n, s.solveLog, unsolved, true};
  return unsolved;
}

template <class B>
Syntax::Expr<Ix, B> CheckerFamily<B>::abstractOverCtxImpl(const TypingBoundCtx<B>& ctx, Syntax::Expr<Ix, B> e) {
  return Meta::Substitution::MetaSolution<B>::abstractOver(ctx, std::move(e));
}

namespace detail {
// The meta e applies to the k variables of its context, outermost first,
// each explicit and relevant (the variables of indices k - 1 down to 0):
// as a run, or written out.
template <class B>
std::optional<MetaID> metaOverContext(const Syntax::Expr<Ix, B>& e, std::int64_t k) {
  if (k <= 0) return std::nullopt;
  if (auto run = e.metaRun()) {
    if (run->count == k && run->offset == 0) return run->meta;
    return std::nullopt;
  }
  if (e.kind() != Syntax::ExprKind::App) return std::nullopt;
  const auto* app = e.asApp();
  const auto* head = app->fun.asMeta();
  if (!head || static_cast<std::int64_t>(app->args.size()) != k) return std::nullopt;
  for (std::int64_t i = 0; i < k; ++i) {
    const auto& a = app->args[static_cast<std::size_t>(i)];
    const auto* v = a.expr.asBoundVar();
    if (!a.visibility.isExplicit() || a.relevance != Syntax::Relevance::Relevant || !v || v->var.value != k - 1 - i)
      return std::nullopt;
  }
  return head->meta;
}
} // namespace detail

template <class B>
void CheckerFamily<B>::solveMetaImpl(TypeChecker<B>& tc, MetaID m, const Syntax::Expr<Ix, B>& solution, const TypingBoundCtx<B>& printingCtx) {
  using Solution = Meta::Substitution::MetaSolution<B>;
  const MetaInfo<B> info = getMetaInfo(tc, m);
  const auto k = static_cast<std::int64_t>(info.metaCtx.size());
  std::optional<Solution> made;
  if (std::optional<MetaID> target = detail::metaOverContext<B>(solution, k)) {
    // Another meta over the same variables: stored as that meta, without
    // the k lambdas of its closed form (see MetaSolution).
    made.emplace(Solution::forwardTo(*target, info.metaCtx));
  } else if (solution.looseIndicesBelow(k)) {
    // The closed form mentions no variable of the meta's context, so it is
    // evaluated in the empty environment: its value is the same closure,
    // and no environment of the context's variables is built or kept with
    // it. None of its lambdas is built: those over the outermost variables
    // the solution does not mention are ignored arguments, and a solution
    // that mentions the innermost `used` ones is kept open over them (see
    // MetaSolution), so it costs O(1), not `used` lambdas.
    const std::int64_t used = solution.node()->looseBound;
    TypingBoundCtx<B> outer = info.metaCtx;
    for (std::int64_t i = 0; i < used; ++i) outer = outer.tail();
    if (used == 0) made.emplace(k, glueNBE(tc, Env<B>{}, solution), std::move(outer));
    else made.emplace(Solution::openOver(k - used, used, solution, info.metaCtx, std::move(outer)));
  } else {
    // A solution that reaches past its context keeps the old environment,
    // so what such a variable evaluates to does not change.
    Syntax::Expr<Ix, B> closed = abstractOverCtx(info.metaCtx, solution);
    made.emplace(glueNBE(tc, tc.boundContextEnv(info.metaCtx), closed));
  }
  const Solution& entry = *made;
  Torvane::Prelude::logDebug(tc.logger(), detail::LoggingLevel::MaxDetail, [&] {
    return Doc("solved") + " " + Print::prettyMetaID(m) + " " + "as" + " " +
           Print::prettyExternal(Compile::Prelude::WithContext(entry.closedExpr(), printingCtx));
  });
  const MetaSubstitution<B>& current = tc.getMetaState().currentSubstitution;
  if (const Solution* existing = current.lookup(m)) {
    using namespace Torvane::Prelude;
    Compile::Error::compilerDeveloperError(
        Doc("meta-variable") + " " + Print::prettyMetaID(m) + " " + "already solved as" + " " + line() +
        indent(2, squotes(Print::prettyVerbose(existing->closedExpr()))) + line() + "but is being re-solved as" + " " +
        line() + indent(2, squotes(Print::prettyVerbose(solution))) + line() + "at" + " " +
        Syntax::prettyProvenance(info.metaProvenance));
  }
  // The substitution must stay free of cycles, whatever the typing system:
  // a solution that reaches its own meta would make substitution loop.
  if (Meta::Substitution::occursInSolution<B>(current, m, entry, tc.solutionMentions(), tc.getMetaState().solveLog))
    Compile::Error::compilerDeveloperError(Doc("Meta variable") + " " + Print::prettyMetaID(m) + " " +
                                           "found in own solution" + " " +
                                           Torvane::Prelude::squotes(Print::prettyVerbose(solution)));
  tc.modifyMetaCtx([&](TypeCheckerState<B> s) {
    s.currentSubstitution = s.currentSubstitution.insert(m, entry);
    s.solvedMetaState = registerSolvedMeta(m, std::move(s.solvedMetaState));
    s.solveLog = tc.solutionMentions().logSolved(m, s.solveLog);
    return s;
  });
  tc.solutionMentions().rememberSolution(m, entry);
  if (info.metaCtx.empty() && solution.looseIndicesBelow(0)) tc.rememberSolutionValue(m, entry.body.normalised);
  tc.deferredInstances().touched(m);
}

template <class B>
bool CheckerFamily<B>::removeMetaDependenciesImpl(TypeChecker<B>& tc, MetaID m) {
  const MetaInfo<B> info = getMetaInfo(tc, m);
  if (info.metaCtx.empty()) return false;
  auto fresh = freshMeta(tc, info.metaProvenance, info.metaType, TypingBoundCtx<B>{});
  solveMeta(tc, m, fresh.second.unnormalised, TypingBoundCtx<B>{});
  return true;
}

template <class B>
void CheckerFamily<B>::clearMetaCtxImpl(TypeChecker<B>& tc) {
  Torvane::Prelude::logDebug(tc.logger(), detail::LoggingLevel::MaxDetail, Doc("Clearing meta-variable context"));
  tc.modifyMetaCtx([](const TypeCheckerState<B>&) { return emptyTypeCheckerState<B>(); });
  tc.deferredInstances().forgetAll();
  tc.substitutedDecl().reset();
}

template <class B>
GluedExpr<B> CheckerFamily<B>::glueNBEImpl(TypeChecker<B>& tc, const Env<B>& env, const Syntax::Expr<Ix, B>& e) {
  return GluedExpr<B>{e, Normalise::NBE::eval<B>(tc, env, e)};
}

template <class B>
Syntax::Expr<Ix, B> CheckerFamily<B>::getDeclTypeImpl(TypeChecker<B>& tc, const Identifier& identifier) {
  return Compile::Error::lookupInDeclCtx(Doc("type-checking"), identifier, tc.getDeclContext()).declType.unnormalised;
}

// ---- The constraint store ------------------------------------------------------------------

template <class B>
ConstraintID CheckerFamily<B>::generateFreshConstraintIDImpl(TypeChecker<B>& tc) {
  const ConstraintID id = tc.getMetaState().nextConstraintID;
  tc.modifyMetaCtx([](TypeCheckerState<B> s) {
    ++s.nextConstraintID;
    return s;
  });
  return id;
}

template <class B>
ConstraintContext<B> CheckerFamily<B>::copyContextImpl(TypeChecker<B>& tc, const ConstraintContext<B>& ctx) {
  const ConstraintID id = generateFreshConstraintID(tc);
  return ConstraintContext<B>{id, ctx.originalProvenance, ctx.creationProvenance, std::nullopt, ctx.boundContext};
}

template <class B>
void CheckerFamily<B>::createFreshUnificationConstraintImpl(TypeChecker<B>& tc, const Provenance& p, const TypingBoundCtx<B>& ctx,
                                      const Core::UnificationConstraintOrigin<B>& origin,
                                      const Syntax::Expr<Ix, B>& expected, const Syntax::Expr<Ix, B>& actual) {
  const Env<B> env = tc.boundContextEnv(ctx);
  Value<B> lhs = Normalise::NBE::eval<B>(tc, env, expected);
  Value<B> rhs = Normalise::NBE::eval<B>(tc, env, actual);
  const ConstraintID id = generateFreshConstraintID(tc);
  addUnificationConstraints(tc, std::vector<ContextualisedUnificationConstraint<B>>{ContextualisedUnificationConstraint<B>{
                                    Core::UnificationConstraint<B>{origin, std::move(lhs), std::move(rhs)},
                                    ConstraintContext<B>{id, p, p, std::nullopt, ctx}}});
}

template <class B>
Doc CheckerFamily<B>::prettyConstraintWithoutContextImpl(const ContextualisedUnificationConstraint<B>& c) {
  const auto& ctx = c.contextOf.boundContext;
  return Print::prettyUnificationConstraint(c.contextOf.constraintID, detail::prettyValueIn(ctx, c.objectIn.lhs),
                                            detail::prettyValueIn(ctx, c.objectIn.rhs));
}
template <class B>
Doc CheckerFamily<B>::prettyConstraintWithoutContextImpl(const ContextualisedInstanceConstraint<B>& c) {
  return Print::prettyInstanceConstraint(c.contextOf.constraintID, c.objectIn.instanceSolutionMeta,
                                         detail::prettyValueIn(c.contextOf.boundContext, c.objectIn.instanceGoal));
}

template <class B>
void CheckerFamily<B>::addUnificationConstraintsImpl(TypeChecker<B>& tc, const std::vector<ContextualisedUnificationConstraint<B>>& cs) {
  if (cs.empty()) return;
  Torvane::Prelude::logDebug(tc.logger(), detail::LoggingLevel::MaxDetail,
                             [&] { return Doc("add-constraints ") + detail::prettyConstraintList(cs); });
  tc.modifyMetaCtxInPlace([&](TypeCheckerState<B>& s) {
    for (const auto& c : cs) s.unificationConstraints.pushBackInPlace(c);
  });
  // A trial wakes a stored constraint when it solves one of its blockers.
  for (const auto& c : cs)
    if (c.contextOf.blockedBy)
      for (MetaID m : *c.contextOf.blockedBy) tc.deferredInstances().touched(m);
}
template <class B>
void CheckerFamily<B>::addInstanceConstraintsImpl(TypeChecker<B>& tc, const std::vector<ContextualisedInstanceConstraint<B>>& cs) {
  if (cs.empty()) return;
  Torvane::Prelude::logDebug(tc.logger(), detail::LoggingLevel::MaxDetail,
                             [&] { return Doc("add-constraints ") + detail::prettyConstraintList(cs); });
  tc.modifyMetaCtxInPlace([&](TypeCheckerState<B>& s) {
    for (const auto& c : cs) s.typeClassConstraints.pushBackInPlace(c);
  });
}

namespace detail {
template <class B>
std::pair<std::vector<ContextualisedUnificationConstraint<B>>, std::vector<ContextualisedInstanceConstraint<B>>>
separate(const std::vector<ContextualisedConstraint<B>>& cs) {
  std::pair<std::vector<ContextualisedUnificationConstraint<B>>, std::vector<ContextualisedInstanceConstraint<B>>> out;
  for (const auto& c : cs) {
    if (const auto* u = std::get_if<Core::UnificationConstraint<B>>(&c.objectIn))
      out.first.push_back(ContextualisedUnificationConstraint<B>{*u, c.contextOf});
    else
      out.second.push_back(
          ContextualisedInstanceConstraint<B>{std::get<Core::InstanceConstraint<B>>(c.objectIn), c.contextOf});
  }
  return out;
}
} // namespace detail

template <class B>
void CheckerFamily<B>::addConstraintsImpl(TypeChecker<B>& tc, const std::vector<ContextualisedConstraint<B>>& cs) {
  auto [us, is] = detail::separate(cs);
  addUnificationConstraints(tc, us);
  addInstanceConstraints(tc, is);
}

template <class B>
void CheckerFamily<B>::setUnificationConstraintsImpl(TypeChecker<B>& tc, const std::vector<ContextualisedUnificationConstraint<B>>& cs) {
  Constraint::Store::ConstraintStore<ContextualisedUnificationConstraint<B>> list(cs);
  tc.modifyMetaCtx([&](TypeCheckerState<B> s) {
    s.unificationConstraints = list;
    return s;
  });
  tc.deferredInstances().forgetAll();
}
template <class B>
void CheckerFamily<B>::setInstanceConstraintsImpl(TypeChecker<B>& tc, const std::vector<ContextualisedInstanceConstraint<B>>& cs) {
  Constraint::Store::ConstraintStore<ContextualisedInstanceConstraint<B>> list(cs);
  tc.modifyMetaCtx([&](TypeCheckerState<B> s) {
    s.typeClassConstraints = list;
    return s;
  });
  tc.deferredInstances().forgetAll();
}
template <class B>
void CheckerFamily<B>::setConstraintsImpl(TypeChecker<B>& tc, const std::vector<ContextualisedConstraint<B>>& cs) {
  auto [us, is] = detail::separate(cs);
  setUnificationConstraints(tc, us);
  setInstanceConstraints(tc, is);
}

template <class B>
std::vector<ContextualisedConstraint<B>> CheckerFamily<B>::getActiveConstraintsImpl(TypeChecker<B>& tc) {
  std::vector<ContextualisedConstraint<B>> out;
  const auto& s = tc.getMetaState();
  out.reserve(s.unificationConstraints.size() + s.typeClassConstraints.size());
  s.unificationConstraints.forEach(
      [&](const auto& c) { out.push_back(ContextualisedConstraint<B>{Core::Constraint<B>{c.objectIn}, c.contextOf}); });
  s.typeClassConstraints.forEach(
      [&](const auto& c) { out.push_back(ContextualisedConstraint<B>{Core::Constraint<B>{c.objectIn}, c.contextOf}); });
  return out;
}

template <class B>
MetaSet CheckerFamily<B>::getMetasLinkedToMetasInImpl(const std::vector<ContextualisedConstraint<B>>& cs, const Syntax::Expr<Ix, B>& type) {
  // A search from the type's metas: each meta reached joins, once, every
  // constraint that mentions it, and their metas are reached in turn. Each
  // constraint and each meta is visited once, so a default chosen among n
  // constraints costs O(n), not a pass over the constraints per link.
  std::vector<MetaSet> metasOf;
  metasOf.reserve(cs.size());
  std::unordered_map<std::int64_t, std::vector<std::size_t>> mentioning;
  for (std::size_t i = 0; i < cs.size(); ++i) {
    metasOf.push_back(Meta::Variable::metasIn(cs[i].objectIn));
    for (MetaID m : metasOf.back()) mentioning[m.id].push_back(i);
  }
  std::vector<bool> joined(cs.size(), false);
  std::unordered_set<std::int64_t> reached;
  std::vector<MetaID> pending;
  auto reach = [&](const MetaSet& ms) {
    for (MetaID m : ms)
      if (reached.insert(m.id).second) pending.push_back(m);
  };
  reach(Meta::Variable::metasIn(type));
  std::vector<MetaID> out;
  while (!pending.empty()) {
    const MetaID m = pending.back();
    pending.pop_back();
    out.push_back(m);
    auto it = mentioning.find(m.id);
    if (it == mentioning.end()) continue;
    for (std::size_t i : it->second) {
      if (joined[i]) continue;
      joined[i] = true;
      reach(metasOf[i]);
    }
  }
  return MetaSet(std::move(out));
}

template <class B>
Doc CheckerFamily<B>::prettyMetaInternalImpl(MetaID m, const Syntax::Expr<Ix, B>& type) {
  return Print::prettyMetaID(m) + " " + ":" + " " + Print::prettyVerbose(type);
}
template <class B>
Doc CheckerFamily<B>::prettyMetaImpl(TypeChecker<B>& tc, MetaID m) {
  return prettyMetaInternal<B>(m, getMetaType(tc, m));
}
template <class B>
Doc CheckerFamily<B>::prettyMetasImpl(TypeChecker<B>& tc, const MetaSet& metas) {
  std::vector<Doc> docs;
  for (const auto& [m, t] : getSubstMetaTypes(tc, metas)) docs.push_back(prettyMetaInternal<B>(m, t));
  return Torvane::Prelude::prettySetLike(docs);
}

} // namespace Torvane::Compile::Type::Monad::Class
