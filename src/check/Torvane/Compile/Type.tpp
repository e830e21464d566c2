#pragma once
// Definitions of Type.hpp. Included only by the .cpp files that instantiate
// the checker for a builtin set (`TypeCheckFamily<B>`, see Type/Instantiate.tpp).
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Prelude/Traversals.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Compile/Type.hpp"
#include "Torvane/Compile/Type/Bidirectional.hpp"
#include "Torvane/Compile/Type/Constraint/Core.hpp"
#include "Torvane/Compile/Type/Constraint/InstanceSolver.hpp"
#include "Torvane/Compile/Type/Constraint/UnificationSolver.hpp"
#include "Torvane/Compile/Type/Errors.hpp"
#include "Torvane/Compile/Type/Generalise.hpp"
#include "Torvane/Compile/Type/Monad.hpp"
#include "Torvane/Compile/Type/TypingError.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Prelude/Prettyprinter.hpp"
#include "Torvane/Prelude/Stack.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Type {

namespace detail {

using Torvane::Prelude::Doc;
using Torvane::Prelude::LoggingLevel;

template <class B>
using E = Syntax::Expr<Ix, B>;
template <class B>
using D = Syntax::Decl<Ix, B>;
template <class B>
using GluedDecl = Compile::Prelude::Contexts::GluedDecl<B>;
template <class B>
using UnificationWithContext = Core::WithConstraintContext<Core::UnificationConstraint<B>, B>;
template <class B>
using InstanceWithContext = Core::WithConstraintContext<Core::InstanceConstraint<B>, B>;

// Checking recurses over the nesting of the expression (an application
// inside an argument inside an application ...), and specifications hold
// deep nests (long list literals): the check runs on the foundation's big
// stack.
template <class F>
auto runOnCheckerStack(F&& f) -> decltype(f()) {
  return Torvane::Prelude::runOnBigStack(std::forward<F>(f));
}

inline Doc quotedIdentifier(const Syntax::Identifier& ident) {
  return Torvane::Prelude::squotes(Syntax::prettyIdentifier(ident));
}

// Every standard builtin occurrence replaced by the typing system's
// expression for it.
template <class B>
E<B> convertBuiltins(TypeChecker<B>& tc, const E<Syntax::Builtin>& e) {
  return Compile::Prelude::traverseBuiltinsM<B>(
      [&](const Syntax::Provenance& app, const Syntax::Provenance& builtin, const Syntax::Builtin& b,
          std::vector<Syntax::Arg<Ix, B>> args) {
        return Monad::Class::convertFromStandardBuiltins<B>(tc, app, builtin, b, std::move(args));
      },
      e);
}

template <class B>
GluedDecl<B> glueDecl(TypeChecker<B>& tc, const D<B>& d) {
  return Syntax::traverseDecl([&](const E<B>& e) { return glueNBE(tc, Expr::Normalised::Env<B>{}, e); }, d);
}

template <class B>
D<B> unglueDecl(const GluedDecl<B>& d) {
  return Syntax::traverseDecl([](const Expr::Normalised::GluedExpr<B>& g) { return g.unnormalised; }, d);
}

// "#n.  lhs ~ rhs", the sides in the user's form with vectors shortened.
template <class B>
Doc prettyUnificationForSolver(const UnificationWithContext<B>& c) {
  auto names = Core::boundContextOf(c.contextOf);
  return Print::prettyUnificationConstraint(c.contextOf.constraintID,
                                            Print::prettyExternal(Compile::Prelude::WithContext(c.objectIn.lhs, names)),
                                            Print::prettyExternal(Compile::Prelude::WithContext(c.objectIn.rhs, names)));
}

// "#n.  ?m <= goal", the goal in the user's form with vectors shortened.
template <class B>
Doc prettyInstanceForSolver(const InstanceWithContext<B>& c) {
  auto names = Core::boundContextOf(c.contextOf);
  return Print::prettyInstanceConstraint(
      c.contextOf.constraintID, c.objectIn.instanceSolutionMeta,
      Print::prettyExternal(Compile::Prelude::WithContext(c.objectIn.instanceGoal, names)));
}

// A constraint in the internal form (sides printed from their values).
template <class B>
Doc prettyConstraintInternal(const Core::ContextualisedConstraint<B>& c) {
  if (const auto* u = std::get_if<Core::UnificationConstraint<B>>(&c.objectIn))
    return Print::prettyUnificationConstraint(c.contextOf.constraintID, Print::prettyVerbose(u->lhs),
                                              Print::prettyVerbose(u->rhs));
  const auto& i = std::get<Core::InstanceConstraint<B>>(c.objectIn);
  return Print::prettyInstanceConstraint(c.contextOf.constraintID, i.instanceSolutionMeta, Print::prettyVerbose(i.instanceGoal));
}

// A constraint in the user's form (inserted arguments removed).
template <class B>
Doc prettyConstraintFriendly(const Core::ContextualisedConstraint<B>& c) {
  auto names = Core::boundContextOf(c.contextOf);
  if (const auto* u = std::get_if<Core::UnificationConstraint<B>>(&c.objectIn))
    return Print::prettyUnificationConstraint(
        c.contextOf.constraintID, Print::prettyFriendly(Compile::Prelude::WithContext(u->lhs, names)),
        Print::prettyFriendly(Compile::Prelude::WithContext(u->rhs, names)));
  const auto& i = std::get<Core::InstanceConstraint<B>>(c.objectIn);
  return Print::prettyInstanceConstraint(c.contextOf.constraintID, i.instanceSolutionMeta,
                                         Print::prettyFriendly(Compile::Prelude::WithContext(i.instanceGoal, names)));
}

template <class B>
E<B> checkDeclarationType(TypeChecker<B>& tc, const Syntax::Identifier& ident, const E<B>& type) {
  Doc name = Doc("bidirectional pass over type of ") + quotedIdentifier(ident);
  return Torvane::Prelude::logCompilerPass(tc.logger(), LoggingLevel::MidDetail, name, [&] {
    return Bidirectional::checkExpr<B>(tc, Bidirectional::emptyBidirectionalCtx<B>(),
                                       E<B>::Universe(Syntax::Provenance{}, Syntax::UniverseLevel{0}), type);
  });
}

// The abstract declarations and the non-property functions end here.
template <class B>
GluedDecl<B> finishDecl(TypeChecker<B>& tc, const D<B>& decl) {
  logCheckerState<B>(tc, decl, std::nullopt);
  D<B> generalised = Generalise::generaliseOverUnsolvedMetaVariables<B>(tc, decl);
  return glueDecl<B>(tc, generalised);
}

template <class B>
GluedDecl<B> checkAbstract(TypeChecker<B>& tc, const Syntax::DefAbstract<E<B>>& d) {
  E<B> type = checkDeclarationType<B>(tc, d.identifier, d.type);
  solveConstraints<B>(tc, D<B>(Syntax::DefAbstract<E<B>>{d.provenance, d.identifier, d.sort, type}));
  E<B> substituted = substMetas(tc, type);
  Torvane::Prelude::logDebug(tc.logger(), LoggingLevel::MaxDetail, [&] { return Print::prettyVerbose(substituted); });
  auto glued = glueNBE(tc, Expr::Normalised::Env<B>{}, substituted);
  Doc name = Doc("checking suitability of the type of ") + Syntax::prettyDefAbstractSort(d.sort) + Doc(" ") +
             quotedIdentifier(d.identifier);
  E<B> updated = Torvane::Prelude::logCompilerPass(tc.logger(), LoggingLevel::MidDetail, name, [&]() -> E<B> {
    const Monad::Class::DeclProvenance dp{d.identifier, d.provenance};
    switch (d.sort.kind()) {
    case Syntax::DefAbstractSort::Kind::NetworkDef: return Monad::Class::restrictNetworkType<B>(tc, dp, glued).unnormalised;
    case Syntax::DefAbstractSort::Kind::DatasetDef: return Monad::Class::restrictDatasetType<B>(tc, dp, glued).unnormalised;
    case Syntax::DefAbstractSort::Kind::ParameterDef:
      return Monad::Class::restrictParameterType<B>(tc, d.sort.parameterSort(), dp, glued).unnormalised;
    case Syntax::DefAbstractSort::Kind::PostulateDef:
      return Monad::Class::restrictPostulateType<B>(tc, dp, glued).unnormalised;
    }
    return substituted;
  });
  D<B> restricted = Syntax::DefAbstract<E<B>>{d.provenance, d.identifier, d.sort, updated};
  solveConstraints<B>(tc, restricted);
  return finishDecl<B>(tc, substMetas(tc, restricted));
}

template <class B>
GluedDecl<B> checkFunction(TypeChecker<B>& tc, const Syntax::DefFunction<E<B>>& d) {
  E<B> type = checkDeclarationType<B>(tc, d.identifier, d.type);
  Doc name = Doc("bidirectional pass over body of ") + quotedIdentifier(d.identifier);
  E<B> body = Torvane::Prelude::logCompilerPass(tc.logger(), LoggingLevel::MidDetail, name, [&] {
    return Bidirectional::checkExpr<B>(tc, Bidirectional::emptyBidirectionalCtx<B>(), type, d.body);
  });
  D<B> checked = Syntax::DefFunction<E<B>>{d.provenance, d.identifier, d.annotations, type, body};
  solveConstraints<B>(tc, checked);
  D<B> substituted = substMetas(tc, checked);
  if (Syntax::isPropertyDecl(substituted)) {
    GluedDecl<B> glued = glueDecl<B>(tc, substituted);
    Monad::Class::restrictPropertyType<B>(tc, Monad::Class::DeclProvenance{d.identifier, d.provenance},
                                          Syntax::typeOf(glued));
    solveConstraints<B>(tc, substituted);
    // A property is not generalised.
    return glueDecl<B>(tc, substMetas(tc, substituted));
  }
  D<B> withAuxiliary = d.identifier.module == Syntax::Module::User
                           ? Monad::Class::addAuxiliaryInputOutputConstraints<B>(tc, substituted)
                           : substituted;
  logCheckerState<B>(tc, substituted, std::nullopt);
  D<B> overConstraints = Generalise::generaliseOverUnsolvedConstraints<B>(tc, withAuxiliary);
  D<B> overMetas = Generalise::generaliseOverUnsolvedMetaVariables<B>(tc, overConstraints);
  return finishDecl<B>(tc, overMetas);
}

} // namespace detail

template <class B>
void TypeCheckFamily<B>::runUnificationSolverImpl(TypeChecker<B>& tc, const Core::MetaSet& recentlySolved) {
  using namespace detail;
  Torvane::Prelude::logCompilerPass(tc.logger(), LoggingLevel::MaxDetail, Doc("unification solver run"), [&] {
    Constraint::Core::runConstraintSolverTaking<TypeChecker<B>, UnificationWithContext<B>>(
        tc, [](const UnificationWithContext<B>& c) { return prettyUnificationForSolver<B>(c); },
        [&](const Core::MetaSet& solved) { return Monad::Class::takeUnblockedUnificationConstraints<B>(tc, solved); },
        [&](const UnificationWithContext<B>& c) { Constraint::UnificationSolver::solveUnificationConstraint(tc, c); },
        recentlySolved);
  });
}

template <class B>
void TypeCheckFamily<B>::solveConstraintsImpl(TypeChecker<B>& tc, const std::optional<Syntax::Decl<Ix, B>>& decl) {
  using namespace detail;
  Torvane::Prelude::logCompilerPass(tc.logger(), LoggingLevel::MidDetail, Doc("constraint solving"), [&] {
    Core::MetaSet recentlySolved;
    std::int64_t pass = 1;
    std::optional<D<B>> current = decl;
    // Whether a meta was solved since the last default was added. A default
    // that solved nothing leaves the state as it was, so asking again would
    // add the same default forever; solving stops instead and the unsolved
    // constraints are reported.
    bool solvedSinceDefault = true;
    // The declaration with the current solutions substituted is shown in
    // the log only; the default step substitutes the declaration's type
    // itself. Substituting the whole declaration at every pass cost a walk
    // of it per default, and a long expression gets a default per literal.
    const bool showsState = Torvane::Prelude::isLogged(tc.logger(), LoggingLevel::MaxDetail);
    for (;;) {
      std::optional<D<B>> substituted;
      if (current && showsState) substituted = substMetas(tc, *current);
      logCheckerState<B>(tc, substituted, recentlySolved);
      if (!Monad::Class::hasActiveConstraints<B>(tc)) return;
      if (!Monad::Class::hasUnblockedConstraints<B>(tc, recentlySolved)) {
        // Every constraint waits for metas nothing solved: ask the typing
        // system for a default, and start again if it gave one.
        if (!solvedSinceDefault) return;
        if (!Monad::Class::generateDefaultConstraint<B>(tc, current)) return;
        solvedSinceDefault = false;
        recentlySolved = Core::MetaSet{};
        continue;
      }
      Doc name = Doc("constraint solving pass ") + Torvane::Prelude::pretty(pass);
      recentlySolved = Torvane::Prelude::logCompilerPass(tc.logger(), LoggingLevel::MaxDetail, name, [&] {
        Core::MetaSet unified = Monad::Class::trackSolvedMetas(tc, [&] { runUnificationSolver<B>(tc, recentlySolved); });
        if (!unified.empty()) solvedSinceDefault = true;
        logCheckerState<B>(tc, substituted, recentlySolved);
        return Monad::Class::trackSolvedMetas(tc, [&] {
          const auto& table = tc.getInstanceCandidates();
          Torvane::Prelude::logCompilerPass(
              tc.logger(), LoggingLevel::MaxDetail, Doc("instance solver run") + Torvane::Prelude::line(), [&] {
                Constraint::InstanceSolver::runInstanceSolver<B>(
                    tc, [](const InstanceWithContext<B>& c) { return prettyInstanceForSolver<B>(c); },
                    [&](const InstanceWithContext<B>& c) { Monad::Class::solveInstance<B>(tc, table, c); }, unified);
              });
        });
      });
      if (!recentlySolved.empty()) solvedSinceDefault = true;
      ++pass;
      if (substituted) current = std::move(substituted);
    }
  });
}

template <class B>
void TypeCheckFamily<B>::checkAllSolvedImpl(TypeChecker<B>& tc) {
  std::vector<Core::ContextualisedConstraint<B>> active = Monad::Class::getActiveConstraints<B>(tc);
  if (!active.empty())
    Constraint::Core::raiseTypingError<B>(Core::UnsolvedConstraints<B>{std::move(active)});
  Core::MetaSet unsolved = Monad::Class::getUnsolvedMetas(tc);
  if (!unsolved.empty()) {
    std::vector<std::pair<Syntax::MetaID, Syntax::Provenance>> metas;
    for (Syntax::MetaID m : unsolved) metas.emplace_back(m, Monad::Class::getMetaProvenance(tc, m));
    Error::throwCompileError(Error::UnsolvedMetas{std::move(metas)});
  }
  tc.clearFreshNames();
  Monad::Class::clearMetaCtx(tc);
}

template <class B>
void TypeCheckFamily<B>::logCheckerStateImpl(TypeChecker<B>& tc, const std::optional<Syntax::Decl<Ix, B>>& decl,
                     const std::optional<Core::MetaSet>& recentlySolved) {
  using namespace detail;
  using Torvane::Prelude::indent;
  using Torvane::Prelude::line;
  Torvane::Prelude::logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    std::vector<std::pair<Syntax::MetaID, Doc>> solutions;
    // A copy (O(1), persistent): substMetas below may store closed
    // solutions, replacing the state's substitution while it is walked.
    const auto substitution = Monad::Class::getMetaSubstitution(tc);
    substitution.forEach([&](Syntax::MetaID m, const Core::MetaSolution<B>& solution) {
      solutions.emplace_back(m, Print::prettyVerbose(substMetas(tc, solution.closedExpr())));
    });
    Doc doc = Doc("current-solution:") + line() + Print::prettyMetaMapEntries(solutions) + line() +
              Doc("unsolved-metas:") + line() +
              indent(2, Monad::Class::prettyMetas(tc, Monad::Class::getUnsolvedMetas(tc))) + line();
    std::vector<Core::ContextualisedConstraint<B>> active = Monad::Class::getActiveConstraints<B>(tc);
    auto listOf = [](const std::vector<Core::ContextualisedConstraint<B>>& cs) {
      std::vector<Doc> docs;
      for (const auto& c : cs) docs.push_back(prettyConstraintInternal<B>(c));
      return Torvane::Prelude::list(docs);
    };
    if (!recentlySolved) {
      doc = doc + Doc("unsolved-constraints:") + line() + indent(2, listOf(active)) + line();
    } else {
      std::vector<Doc> blocked;
      std::vector<Core::ContextualisedConstraint<B>> unblocked;
      for (const auto& c : active) {
        if (Core::constraintIsBlocked(*recentlySolved, c))
          blocked.push_back(Core::prettyBlockingStatus(c.contextOf.blockedBy) + Doc("   ") + prettyConstraintFriendly<B>(c));
        else
          unblocked.push_back(c);
      }
      doc = doc + Doc("unsolved-blocked-constraints:") + line() + indent(2, Torvane::Prelude::prettySetLike(blocked)) +
            line() + Doc("unsolved-unblocked-constraints:") + line() + indent(2, listOf(unblocked)) + line();
    }
    if (decl) doc = doc + Doc("current-decl:") + line() + indent(2, Print::prettyVerbose(*decl)) + line();
    return doc;
  });
}

template <class B>
Compile::Prelude::Contexts::GluedDecl<B> TypeCheckFamily<B>::typeCheckDeclImpl(TypeChecker<B>& tc, Syntax::Decl<Ix, Syntax::Builtin> decl) {
  using namespace detail;
  const Syntax::Identifier ident = Syntax::identifierOf(decl);
  return Torvane::Prelude::logCompilerPass(tc.logger(), LoggingLevel::MaxDetail, Doc("declaration ") + quotedIdentifier(ident), [&] {
    // The input is dropped once converted (a long literal would otherwise
    // be held in both forms while it is checked).
    D<B> converted = [&] {
      const Syntax::Decl<Ix, Syntax::Builtin> input = std::move(decl);
      return Syntax::traverseDecl([&](const E<Syntax::Builtin>& e) { return convertBuiltins<B>(tc, e); }, input);
    }();
    GluedDecl<B> checked = std::visit(
        [&](const auto& d) -> GluedDecl<B> {
          if constexpr (std::is_same_v<std::decay_t<decltype(d)>, Syntax::DefAbstract<E<B>>>)
            return checkAbstract<B>(tc, d);
          else
            return checkFunction<B>(tc, d);
        },
        converted);
    checkAllSolved<B>(tc);
    Torvane::Prelude::logCompilerPassOutput(tc.logger(), [&] { return Print::prettyFriendly(unglueDecl<B>(checked)); });
    return checked;
  });
}

template <class B>
std::vector<Compile::Prelude::Contexts::GluedDecl<B>> TypeCheckFamily<B>::typeCheckDeclsImpl(Torvane::Prelude::Logger& logger,
                                         const std::shared_ptr<const InstanceCandidates<B>>& instances,
                                         TypingDeclCtx<B> declCtx, std::vector<Syntax::Decl<Ix, Syntax::Builtin>> decls) {
  // Each declaration is checked with every earlier one in the context. The
  // context grows in place between declarations (its checker is gone by
  // then), so neither the stack nor the copying grows with the number of
  // declarations.
  auto ctx = std::make_shared<TypingDeclCtx<B>>(std::move(declCtx));
  std::vector<Compile::Prelude::Contexts::GluedDecl<B>> out;
  out.reserve(decls.size());
  for (auto& decl : decls) {
    Compile::Prelude::Contexts::GluedDecl<B> checked = [&] {
      TypeChecker<B> tc(logger, std::shared_ptr<const TypingDeclCtx<B>>(ctx), instances);
      return typeCheckDecl<B>(tc, std::move(decl));
    }();
    if (ctx.use_count() != 1) ctx = std::make_shared<TypingDeclCtx<B>>(*ctx);
    *ctx = Core::addToTypingDeclCtx<B>(checked, std::move(*ctx));
    out.push_back(std::move(checked));
  }
  return out;
}

template <class B>
Syntax::Prog<Ix, B> TypeCheckFamily<B>::typeCheckProgImpl(Torvane::Prelude::Logger& logger, const InstanceCandidates<B>& instances,
                                  const TypingDeclCtx<B>& declCtx, Syntax::Prog<Ix, Syntax::Builtin> prog) {
  using namespace detail;
  return runOnCheckerStack([&] {
    return Torvane::Prelude::logCompilerPass(logger, LoggingLevel::MinDetail, Doc("type checking"), [&] {
      auto shared = std::make_shared<const InstanceCandidates<B>>(instances);
      std::vector<GluedDecl<B>> checked = typeCheckDecls<B>(logger, shared, declCtx, std::move(prog.decls));
      std::vector<D<B>> out;
      out.reserve(checked.size());
      for (const auto& decl : checked) out.push_back(unglueDecl<B>(decl));
      return Syntax::Main(std::move(out));
    });
  });
}

template <class B>
Syntax::Expr<Ix, B> TypeCheckFamily<B>::typeCheckExprImpl(Torvane::Prelude::Logger& logger, const InstanceCandidates<B>& instances,
                                  const TypingDeclCtx<B>& declCtx, const Syntax::Expr<Ix, Syntax::Builtin>& expr) {
  using namespace detail;
  return runOnCheckerStack([&] {
    TypeChecker<B> tc(logger, declCtx, instances);
    E<B> converted = convertBuiltins<B>(tc, expr);
    E<B> checked = Bidirectional::inferExpr<B>(tc, Bidirectional::emptyBidirectionalCtx<B>(), converted).first;
    solveConstraints<B>(tc, std::nullopt);
    E<B> substituted = substMetas(tc, checked);
    checkAllSolved<B>(tc);
    return substituted;
  });
}

} // namespace Torvane::Compile::Type
