#pragma once
// Definitions of Generalise.hpp. Included only by the .cpp files that
// instantiate the checker for a builtin set.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Normalise/Quote.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Compile/Type/Generalise.hpp"
#include "Torvane/Compile/Type/Meta/Variable.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/Rewrite.hpp"

namespace Torvane::Compile::Type::Generalise {

namespace detail {

using Expr::DeBruijn::Lv;
using Torvane::Prelude::Doc;
using Torvane::Prelude::LoggingLevel;

template <class B>
using E = Syntax::Expr<Ix, B>;
template <class B>
using D = Syntax::Decl<Ix, B>;
template <class B>
using Bd = Syntax::Binder<Ix, B>;

template <class B>
D<B> withTypeAndBody(const D<B>& d, E<B> type, std::optional<E<B>> body) {
  if (const auto* a = std::get_if<Syntax::DefAbstract<E<B>>>(&d))
    return Syntax::DefAbstract<E<B>>{a->provenance, a->identifier, a->sort, std::move(type)};
  const auto& f = std::get<Syntax::DefFunction<E<B>>>(d);
  return Syntax::DefFunction<E<B>>{f.provenance, f.identifier, f.annotations, std::move(type), std::move(*body)};
}

template <class B>
std::optional<E<B>> bodyOf(const D<B>& d) {
  if (const E<B>* b = Syntax::bodyOf(d)) return *b;
  return std::nullopt;
}

// Removes the bound-variable dependencies of the metas of a new binder's
// type; substitutes the solutions through both when any was removed.
template <class B>
std::pair<E<B>, D<B>> removeBinderTypeDependencies(TypeChecker<B>& tc, const E<B>& t, const D<B>& d) {
  return Torvane::Prelude::logCompilerPass(tc.logger(), LoggingLevel::MaxDetail,
                                           Doc("removing dependencies from dependent metas"), [&] {
    bool removed = false;
    for (Syntax::MetaID m : Meta::Variable::metasIn(t))
      if (removeMetaDependencies(tc, m)) removed = true;
    if (!removed) return std::pair<E<B>, D<B>>{t, d};
    D<B> d2 = substMetas(tc, d);
    E<B> t2 = substMetas(tc, t);
    Torvane::Prelude::logCompilerPassOutput(tc.logger(), [&] { return Print::prettyVerbose(d2); });
    return std::pair<E<B>, D<B>>{std::move(t2), std::move(d2)};
  });
}

template <class B>
D<B> prependGeneralisedBinder(TypeChecker<B>& tc, Syntax::MetaID m, const Syntax::BinderDisplayForm& form, Syntax::Visibility v,
                              Syntax::Relevance r, const E<B>& binderType, const D<B>& decl) {
  auto [t, d] = removeBinderTypeDependencies<B>(tc, binderType, decl);
  // The meta becomes the new binder's variable; a type that mentions the
  // meta would refer to that variable outside its scope.
  if (Meta::Variable::metasIn(t).member(m))
    Error::compilerDeveloperError(Doc("Cannot generalise over") + Torvane::Prelude::space() + Print::prettyMetaID(m) +
                                  Torvane::Prelude::space() + Doc("as it occurs in the type of its own binder:") +
                                  Torvane::Prelude::space() + Print::prettyVerbose(t));
  const Syntax::Provenance& declProvenance = Syntax::provenanceOf(decl);
  Bd<B> piBinder{declProvenance, form, v, r, t};
  Syntax::Name lamName = form.namingForm.name().value_or("_");
  Bd<B> lamBinder{declProvenance, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName(lamName), true}, v, r, t};
  const Syntax::Provenance& p = Syntax::provenanceOf(d);
  E<B> newType = E<B>::Pi(p, piBinder, Syntax::typeOf(d));
  std::optional<E<B>> newBody;
  if (auto body = bodyOf<B>(d)) newBody = E<B>::Lam(p, lamBinder, *body);

  // The meta's context gains the new binder; it is solved as that binder's
  // variable, and every use of the meta gets the variable as an argument
  // at the position the binder takes in its context.
  const std::size_t before = getMetaCtx(tc, m).size();
  extendBoundCtxOfMeta(tc, m, piBinder);
  Core::TypingBoundCtx<B> ctx = getMetaCtx(tc, m);
  const bool innermost = before > 0 && ctx.front() == piBinder && ctx.tail().size() == before;
  const auto length = static_cast<std::int64_t>(ctx.size());
  solveMeta(tc, m, E<B>::BoundVar(p, Ix(innermost ? 0 : length - 1)), ctx);
  newType = extendMetaApplications<B>(m, -1, newType, innermost);
  if (newBody) newBody = extendMetaApplications<B>(m, -1, *newBody, innermost);
  D<B> extended = withTypeAndBody<B>(d, std::move(newType), std::move(newBody));
  Torvane::Prelude::logDebug(tc.logger(), LoggingLevel::MaxDetail,
                             [&] { return Doc("prepended-fresh-binder: ") + Print::prettyVerbose(extended); });
  D<B> result = substMetas(tc, extended);
  Torvane::Prelude::logCompilerPassOutput(tc.logger(), [&] { return Print::prettyVerbose(result); });
  return result;
}

template <class B>
D<B> prependMetaBinder(TypeChecker<B>& tc, const D<B>& decl, Syntax::MetaID m) {
  E<B> type = substMetas(tc, getMetaType(tc, m));
  const auto* app = type.asApp();
  if (type.asMeta() || (app && app->fun.asMeta()))
    Error::compilerDeveloperError(Doc("Haven't thought about what to do when type of unsolved meta is also") +
                                  Torvane::Prelude::space() + Doc("an unsolved meta."));
  Doc name = Doc("generalisation over") + Torvane::Prelude::space() + prettyMeta(tc, m);
  return Torvane::Prelude::logCompilerPass(tc.logger(), LoggingLevel::MidDetail, name, [&] {
    Syntax::Name binderName = getBinderNameOrFreshName(tc, std::nullopt, type);
    return prependGeneralisedBinder<B>(tc, m,
                                       Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName(binderName), true},
                                       Syntax::Visibility::Implicit(true), Syntax::Relevance::Relevant, type, decl);
  });
}

} // namespace detail

template <class B>
Syntax::Expr<Ix, B> extendMetaApplications(Syntax::MetaID m, std::int64_t depth, const Syntax::Expr<Ix, B>& root,
                                           bool asLastArgument) {
  using E = Syntax::Expr<Ix, B>;
  using A = Syntax::Arg<Ix, B>;
  // The context is the depth: binders crossed plus the starting depth.
  struct Policy {
    Syntax::MetaID m;
    bool asLastArgument;

    static A variable(const Syntax::Provenance& p, std::int64_t d) {
      return A{p, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, E::BoundVar(p, Ix(d))};
    }
    bool isTarget(const E& e) const {
      const auto* meta = e.asMeta();
      return meta && meta->meta == m;
    }
    std::int64_t under(std::int64_t d, const Syntax::Binder<Ix, B>&) const { return d + 1; }
    Syntax::Rewrite::Step<E, E> pre(const E& e, std::int64_t) const {
      if (!e.hasMetas()) return Syntax::Rewrite::Step<E, E>::done(e);
      return Syntax::Rewrite::Step<E, E>::descend();
    }
    E meta(const E& e, std::int64_t d) const {
      return isTarget(e) ? E::App(e.provenance(), e, {variable(e.provenance(), d)}) : e;
    }
    bool visitFun(const E& e) const { return !isTarget(e.asApp()->fun); }
    E app(const E& e, E fun, std::vector<A> args, std::int64_t d) const {
      if (!fun.isNull()) return E::App(e.provenance(), std::move(fun), std::move(args));
      const Syntax::Provenance& p = e.provenance();
      if (asLastArgument) args.push_back(variable(p, d));
      else args.insert(args.begin(), variable(p, d));
      return E::App(p, e.asApp()->fun, std::move(args));
    }
  };
  Policy policy{m, asLastArgument};
  return Syntax::Rewrite::rewrite<Ix, B>(root, depth, policy);
}

template <class B>
Syntax::Decl<Ix, B> generaliseOverUnsolvedConstraints(TypeChecker<B>& tc, const Syntax::Decl<Ix, B>& decl) {
  using namespace detail;
  return Torvane::Prelude::logCompilerPass(
      tc.logger(), LoggingLevel::MidDetail, Doc("generalisation over unsolved type-class constraints"), [&] {
        using Instance = Core::WithConstraintContext<Core::InstanceConstraint<B>, B>;
        std::vector<Instance> constraints;
        for (const Instance& c : Monad::Class::getActiveInstanceConstraints(tc)) constraints.push_back(substMetas(tc, c));
        std::vector<Core::ContextualisedConstraint<B>> active;
        for (const auto& c : Monad::Class::getActiveConstraints(tc)) active.push_back(substMetas(tc, c));

        D<B> current = decl;
        std::vector<Instance> kept;  // in the order rejected; reversed at the end
        for (const Instance& c : constraints) {
          Core::MetaSet typeMetas = getMetasLinkedToMetasIn(tc, active, Syntax::typeOf(current));
          Core::InstanceConstraint<B> resolve = substMetas(tc, c.objectIn);
          Core::MetaSet goalMetas = Meta::Variable::metasIn(resolve);
          if (Meta::Set::isSubsetOf(goalMetas, typeMetas)) {
            E<B> t = substMetas(tc, Normalise::Quote::quote<B>(c.contextOf.originalProvenance, Lv(0), resolve.instanceGoal));
            Doc name = Doc("generalisation over") + Torvane::Prelude::space() + Print::prettyVerbose(t);
            current = Torvane::Prelude::logCompilerPass(tc.logger(), LoggingLevel::MaxDetail, name, [&] {
              return prependGeneralisedBinder<B>(
                  tc, resolve.instanceSolutionMeta,
                  Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyType(), true}, Syntax::Visibility::Instance(true),
                  resolve.instanceRelevance, t, current);
            });
          } else {
            Torvane::Prelude::logDebug(tc.logger(), LoggingLevel::MaxDetail, [&] {
              return Doc("Found non-prependable type-class constraint ") +
                     Print::prettyInstanceConstraint(c.contextOf.constraintID, c.objectIn.instanceSolutionMeta,
                                                     Print::prettyVerbose(c.objectIn.instanceGoal));
            });
            kept.push_back(c);
          }
        }
        std::reverse(kept.begin(), kept.end());
        setInstanceConstraints(tc, std::move(kept));
        return current;
      });
}

template <class B>
Syntax::Decl<Ix, B> generaliseOverUnsolvedMetaVariables(TypeChecker<B>& tc, const Syntax::Decl<Ix, B>& decl) {
  using namespace detail;
  return Torvane::Prelude::logCompilerPass(
      tc.logger(), LoggingLevel::MidDetail, Doc("generalisation of unsolved metas in declaration type"), [&] {
        const E<B>& type = Syntax::typeOf(decl);
        Core::MetaSet metas;
        if (const E<B>* body = Syntax::bodyOf(decl))
          metas = Meta::Variable::metasIn(Syntax::isTypeSynonym(type) ? *body : type);
        else if (!Syntax::isTypeSynonym(type))
          metas = Meta::Variable::metasIn(type);
        if (metas.empty()) return decl;
        D<B> current = decl;
        for (Syntax::MetaID m : metas) current = prependMetaBinder<B>(tc, current, m);
        return substMetas(tc, current);
      });
}

} // namespace Torvane::Compile::Type::Generalise
