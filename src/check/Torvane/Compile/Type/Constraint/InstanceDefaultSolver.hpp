#pragma once
// The instance-default solver: when solving is stuck, chooses one default
// offered by the instance constraints left in the store and adds one
// unification constraint fixing that meta to it.
//
// A typing system offers defaults through a defaults type `D` with two
// static members (the standard system's is its instance-default table):
//
//   static std::vector<Candidate<B>> getCandidatesFromConstraint(
//       Logger&, const ConstraintContext<B>&, const InstanceConstraint<B>&);
//   static std::optional<std::partial_ordering> compareCandidates(
//       const Candidate<B>&, const Candidate<B>&);
//
// When a declaration is being checked, only constraints unrelated to the
// metas of its type (through chains of constraints) are considered. The
// suitable constraints are searched from the last to the first; a kept
// candidate is replaced only by one that compares strictly above it, so the
// default suits the constraint that needs the most: in `- 2 <= 1` the
// negation's Int, under which the literals hold too, and not a literal's
// Nat, which has no negation.
#include <algorithm>
#include <compare>
#include <cstddef>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Torvane/Compile/Type/Constraint/Core.hpp"
#include "Torvane/Compile/Type/Constraint/Walk.hpp"

namespace Torvane::Compile::Type::Constraint::InstanceDefaultSolver {

using namespace Core;

template <class B>
struct Candidate {
  // The type class of the constraint that offered the candidate.
  B candidateTypeClass;
  // The unsolved meta the default fixes, as it occurs in the goal.
  Value<B> candidateMetaExpr;
  // The offering constraint's context and origin.
  std::pair<ConstraintContext<B>, InstanceConstraintOrigin<B>> candidateInfo;
  // The default.
  Value<B> candidateSolution;
};

template <class D, class B>
concept HasInstanceDefaults = requires(Torvane::Prelude::Logger& logger, const ConstraintContext<B>& ctx,
                                       const InstanceConstraint<B>& k, const Candidate<B>& c) {
  { D::getCandidatesFromConstraint(logger, ctx, k) } -> std::same_as<std::vector<Candidate<B>>>;
  { D::compareCandidates(c, c) } -> std::same_as<std::optional<std::partial_ordering>>;
};

// A value printed naively: its variables named by their levels, builtins
// converted, the internal syntax.
template <class B>
Doc prettyNaive(const Value<B>& v) {
  return Print::prettyVerbose(v);
}

// "<meta> ~ <type class>"
template <class B>
Doc prettyDefaultCandidate(const Candidate<B>& c) {
  return prettyNaive<B>(c.candidateMetaExpr) + " " + "~" + " " + prettyNaive<B>(Value<B>::VBuiltin(c.candidateTypeClass));
}

template <class B>
Doc prettyCandidateStatus(const std::optional<Candidate<B>>& status) {
  return status ? prettyDefaultCandidate<B>(*status) : Doc("none encountered");
}

template <class B>
Doc prettyDefaultConstraint(const InstanceWithContext<B>& k) {
  return Print::prettyInstanceConstraint(k.contextOf.constraintID, k.objectIn.instanceSolutionMeta,
                                         prettyNaive<B>(k.objectIn.instanceGoal));
}

namespace detail {

// The unification `?m x1 ... xn ~ solution` in the context of the meta's
// own n variables, for a candidate `?m a1 ... an` (arguments in the place of
// its context's variables only, so of the meta's own type) whose arguments
// are not all variables and whose solution is a type without arguments;
// none otherwise.
template <class TC, class B>
std::optional<ConstraintWithContext<B>> defaultOverOwnContext(TC& tc, const Candidate<B>& c) {
  const auto* meta = c.candidateMetaExpr.asMeta();
  if (!meta || meta->run() || meta->spineSize() == 0 || meta->spineSize() != getMetaCtx(tc, meta->meta).size())
    return std::nullopt;
  const auto* solution = c.candidateSolution.asBuiltin();
  if (!solution || !solution->spine.empty()) return std::nullopt;
  const Spine<B>& args = meta->spine();
  if (std::all_of(args.begin(), args.end(), [](const VArg<B>& a) { return a.expr.asBoundVar() != nullptr; }))
    return std::nullopt;
  ConstraintContext<B> ctx = c.candidateInfo.first;
  ctx.boundContext = getMetaCtx(tc, meta->meta);
  Value<B> own = Meta::Variable::makeMetaValue<B>(getMetaProvenance(tc, meta->meta), meta->meta, ctx.boundContext);
  return createInstanceUnification<TC, B>(tc, ctx, c.candidateInfo.second, std::move(own), c.candidateSolution);
}

} // namespace detail

// Adds one default unification constraint; true when it did. `declType`
// is the type of the declaration being checked (none for a single
// expression); `linkedMetas(type)` gives the metas linked to it through the
// active constraints.
template <class D, class TC, class B, class Linked>
  requires HasInstanceDefaults<D, B>
bool addNewConstraintUsingDefaults(TC& tc, const std::vector<InstanceWithContext<B>>& active,
                                   const std::optional<Syntax::Expr<Ix, B>>& declType, Linked&& linkedMetas) {
  std::vector<const InstanceWithContext<B>*> pointers;
  pointers.reserve(active.size());
  for (const auto& k : active) pointers.push_back(&k);
  return addNewConstraintUsingDefaults<D>(tc, pointers, declType, std::forward<Linked>(linkedMetas));
}

// The same over the active constraints given by address (in store order),
// so that a default chosen among n constraints copies none of them.
template <class D, class TC, class B, class Linked>
  requires HasInstanceDefaults<D, B>
bool addNewConstraintUsingDefaults(TC& tc, const std::vector<const InstanceWithContext<B>*>& active,
                                   const std::optional<Syntax::Expr<Ix, B>>& declType, Linked&& linkedMetas) {
  return addNewConstraintUsingDefaults<D>(tc, active, declType, std::forward<Linked>(linkedMetas),
                                          [](std::size_t) -> const std::vector<Candidate<B>>* { return nullptr; });
}

// The same, `remembered(i)` giving the candidates of active[i] when they
// are known already (null when they are not).
template <class D, class TC, class B, class Linked, class Remembered>
  requires HasInstanceDefaults<D, B>
bool addNewConstraintUsingDefaults(TC& tc, const std::vector<const InstanceWithContext<B>*>& active,
                                   const std::optional<Syntax::Expr<Ix, B>>& declType, Linked&& linkedMetas,
                                   Remembered&& remembered) {
  using namespace Torvane::Prelude;
  Logger& logger = tc.logger();
  logDebug(logger, LoggingLevel::MaxDetail, Doc("Temporarily stuck") + line());
  return logCompilerPass(logger, LoggingLevel::MidDetail, Doc("trying to generate a new constraint using instance defaults"), [&] {
    // The suitable constraints, by their place in `active`.
    std::vector<std::size_t> suitable;
    std::optional<MetaSet> linked;
    if (declType) linked = linkedMetas(*declType);
    // Nothing is linked to a type without metas (`x : Rat`): every
    // constraint is suitable, and no goal needs a walk.
    suitable.reserve(active.size());
    for (std::size_t i = 0; i < active.size(); ++i)
      if (!linked || linked->empty() || Meta::Set::disjoint(Walk::valueMetas<B>(active[i]->objectIn.instanceGoal), *linked))
        suitable.push_back(i);
    logDebug(logger, LoggingLevel::MaxDetail, [&] {
      std::vector<Doc> docs;
      for (std::size_t i : suitable) docs.push_back(prettyDefaultConstraint<B>(*active[i]));
      return Doc("Suitable instance constraints:") + line() + indent(2, list(docs)) + line();
    });
    std::optional<Candidate<B>> status;
    // Keeps c if it is the first candidate or above the kept one.
    auto consider = [&](auto&& c) {
      if (!status) {
        status = std::forward<decltype(c)>(c);
        return;
      }
      std::optional<std::partial_ordering> order = D::compareCandidates(*status, c);
      if (order && *order == std::partial_ordering::less) status = std::forward<decltype(c)>(c);  // c is greater
    };
    for (auto it = suitable.rbegin(); it != suitable.rend(); ++it) {
      const InstanceWithContext<B>& k = *active[*it];
      logCompilerSection(logger, LoggingLevel::MaxDetail, [&] { return Doc("considering") + " " + squotes(prettyDefaultConstraint<B>(k)); }, [&] {
        if (const std::vector<Candidate<B>>* known = remembered(*it)) {
          for (const Candidate<B>& c : *known) consider(c);
        } else {
          for (Candidate<B>& c : D::getCandidatesFromConstraint(logger, k.contextOf, k.objectIn)) consider(std::move(c));
        }
        logDebug(logger, LoggingLevel::MaxDetail, [&] { return indent(2, Doc("status:") + " " + prettyCandidateStatus<B>(status)); });
      });
    }
    if (!status) {
      logDebug(logger, LoggingLevel::MaxDetail, Doc("No default solution found"));
      return false;
    }
    const Candidate<B>& c = *status;
    logDebug(logger, LoggingLevel::MaxDetail, [&] {
      return Doc("using default") + " " + prettyNaive<B>(c.candidateMetaExpr) + " " + "=" + " " +
             prettyNaive<B>(c.candidateSolution) + " " + "         " + "(" + "from" + " " +
             prettyNaive<B>(Value<B>::VBuiltin(c.candidateTypeClass)) + ")";
    });
    // A default fixes the meta whatever it is applied to. Applied to other
    // than variables (the type of `let y = e in b` is that of b with e put
    // for y, `?m e`), the candidate makes no pattern: unification would
    // leave the default unsolved and the checker stuck ("insufficient
    // information" for `- (let y = 1 in 1)`). A default that is a type of
    // its own (no argument) is then stated of the meta over its own
    // context, a pattern.
    if (std::optional<ConstraintWithContext<B>> own = detail::defaultOverOwnContext<TC, B>(tc, c)) {
      addConstraints(tc, std::vector<ConstraintWithContext<B>>{std::move(*own)});
      return true;
    }
    auto u = createInstanceUnification<TC, B>(tc, c.candidateInfo.first, c.candidateInfo.second, c.candidateMetaExpr,
                                              c.candidateSolution);
    addConstraints(tc, std::vector<ConstraintWithContext<B>>{std::move(u)});
    return true;
  });
}

namespace detail {

// The candidates of the members of the store's runs, kept between default
// steps: a run's members never change, and a long expression asks for a
// default per literal, each reading every constraint. By a run's vector,
// held so that its address is not reused; each member's candidates are
// made the first time a step considers it. A step keeps only the vectors
// the store still holds.
template <class B>
struct CandidatesMemo {
  struct Entry {
    std::shared_ptr<const void> members;
    std::vector<std::optional<std::vector<Candidate<B>>>> candidates;
  };
  std::unordered_map<const void*, Entry> byVector;
};

} // namespace detail

// The same on the checker object, given the declaration being checked.
template <class D, class B>
  requires HasInstanceDefaults<D, B>
bool addNewConstraintUsingDefaults(Monad::Class::TypeChecker<B>& tc, const std::optional<Syntax::Decl<Ix, B>>& decl) {
  using Memo = detail::CandidatesMemo<B>;
  std::optional<Syntax::Expr<Ix, B>> declType;
  if (decl) declType = Monad::Class::substMetas(tc, Syntax::typeOf(*decl));
  // A copy of the list (O(1), persistent) keeps the constraints alive while
  // they are read by address.
  const auto store = tc.getMetaState().typeClassConstraints;
  std::vector<const InstanceWithContext<B>*> active;
  active.reserve(store.size());
  // Candidates are remembered only while nothing is logged, so a typing
  // system's defaults are asked for them exactly when they were before
  // wherever that could show.
  const bool remembering = !Torvane::Prelude::isLogged(tc.logger(), LoggingLevel::MinDetail);
  std::shared_ptr<Memo> previous = remembering ? std::static_pointer_cast<Memo>(tc.defaultsMemo()) : nullptr;
  auto memo = std::make_shared<Memo>();
  // Each member's slot in the memo (null for a constraint stored alone).
  std::vector<std::optional<std::vector<Candidate<B>>>*> slots;
  // (Stored as they are: a goal and a context are read, never a blocking set.)
  store.forEachStoredInRun([&](const InstanceWithContext<B>& k, const auto* run, std::size_t i) {
    active.push_back(&k);
    if (!remembering) return;
    if (!run) {
      slots.push_back(nullptr);
      return;
    }
    const void* key = run->members.get();
    auto [at, added] = memo->byVector.try_emplace(key);
    if (added) {
      if (previous) {
        if (auto old = previous->byVector.find(key); old != previous->byVector.end()) at->second = std::move(old->second);
      }
      if (!at->second.members) {
        at->second.members = run->members;
        at->second.candidates.resize(run->members->size());
      }
    }
    slots.push_back(&at->second.candidates[i]);
  });
  if (remembering) tc.defaultsMemo() = memo;
  auto remembered = [&](std::size_t i) -> const std::vector<Candidate<B>>* {
    if (!remembering || !slots[i]) return nullptr;
    if (!*slots[i]) *slots[i] = D::getCandidatesFromConstraint(tc.logger(), active[i]->contextOf, active[i]->objectIn);
    return &**slots[i];
  };
  return addNewConstraintUsingDefaults<D>(tc, active, declType, [&](const Syntax::Expr<Ix, B>& type) {
    // A type without metas is linked to none: the constraints are not read.
    MetaSet linked = Meta::Variable::metasIn(type).empty()
                         ? MetaSet{}
                         : Monad::Class::getMetasLinkedToMetasIn<B>(Monad::Class::getActiveConstraints(tc), type);
    Torvane::Prelude::logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
      return Doc("Metas transitively related to type-signature:") + " " + Monad::Class::prettyMetas(tc, linked);
    });
    return linked;
  }, remembered);
}

} // namespace Torvane::Compile::Type::Constraint::InstanceDefaultSolver
