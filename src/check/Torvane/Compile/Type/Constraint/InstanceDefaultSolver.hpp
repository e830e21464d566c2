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
#include <compare>
#include <optional>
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
  using namespace Torvane::Prelude;
  Logger& logger = tc.logger();
  logDebug(logger, LoggingLevel::MaxDetail, Doc("Temporarily stuck") + line());
  return logCompilerPass(logger, LoggingLevel::MidDetail, Doc("trying to generate a new constraint using instance defaults"), [&] {
    std::vector<const InstanceWithContext<B>*> suitable;
    if (!declType) {
      suitable = active;
    } else {
      MetaSet linked = linkedMetas(*declType);
      // Nothing is linked to a type without metas (`x : Rat`): every
      // constraint is suitable, and no goal needs a walk.
      if (linked.empty()) {
        suitable = active;
      } else {
        for (const auto* k : active)
          if (Meta::Set::disjoint(Walk::valueMetas<B>(k->objectIn.instanceGoal), linked)) suitable.push_back(k);
      }
    }
    logDebug(logger, LoggingLevel::MaxDetail, [&] {
      std::vector<Doc> docs;
      for (const auto* k : suitable) docs.push_back(prettyDefaultConstraint<B>(*k));
      return Doc("Suitable instance constraints:") + line() + indent(2, list(docs)) + line();
    });
    std::optional<Candidate<B>> status;
    for (auto it = suitable.rbegin(); it != suitable.rend(); ++it) {
      const InstanceWithContext<B>& k = **it;
      logCompilerSection(logger, LoggingLevel::MaxDetail, [&] { return Doc("considering") + " " + squotes(prettyDefaultConstraint<B>(k)); }, [&] {
        for (Candidate<B>& c : D::getCandidatesFromConstraint(logger, k.contextOf, k.objectIn)) {
          if (!status) {
            status = std::move(c);
            continue;
          }
          std::optional<std::partial_ordering> order = D::compareCandidates(*status, c);
          if (order && *order == std::partial_ordering::less) status = std::move(c);  // c is greater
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
    auto u = createInstanceUnification<TC, B>(tc, c.candidateInfo.first, c.candidateInfo.second, c.candidateMetaExpr,
                                              c.candidateSolution);
    addConstraints(tc, std::vector<ConstraintWithContext<B>>{std::move(u)});
    return true;
  });
}

// The same on the checker object, given the declaration being checked.
template <class D, class B>
  requires HasInstanceDefaults<D, B>
bool addNewConstraintUsingDefaults(Monad::Class::TypeChecker<B>& tc, const std::optional<Syntax::Decl<Ix, B>>& decl) {
  std::optional<Syntax::Expr<Ix, B>> declType;
  if (decl) declType = Monad::Class::substMetas(tc, Syntax::typeOf(*decl));
  // A copy of the list (O(1), persistent) keeps the constraints alive while
  // they are read by address.
  const auto store = tc.getMetaState().typeClassConstraints;
  std::vector<const InstanceWithContext<B>*> active;
  active.reserve(store.size());
  // (Stored as they are: a goal and a context are read, never a blocking set.)
  store.forEachStored([&](const InstanceWithContext<B>& k) { active.push_back(&k); });
  return addNewConstraintUsingDefaults<D>(tc, active, declType, [&](const Syntax::Expr<Ix, B>& type) {
    // A type without metas is linked to none: the constraints are not read.
    MetaSet linked = Meta::Variable::metasIn(type).empty()
                         ? MetaSet{}
                         : Monad::Class::getMetasLinkedToMetasIn<B>(Monad::Class::getActiveConstraints(tc), type);
    Torvane::Prelude::logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
      return Doc("Metas transitively related to type-signature:") + " " + Monad::Class::prettyMetas(tc, linked);
    });
    return linked;
  });
}

} // namespace Torvane::Compile::Type::Constraint::InstanceDefaultSolver
