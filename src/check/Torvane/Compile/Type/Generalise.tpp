#pragma once
// Definitions of Generalise.hpp. Included only by the .cpp files that
// instantiate the checker for a builtin set (`GeneraliseFamily<B>`).
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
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

// The meta's context gains the new binder; it is solved as that binder's
// variable, and every use of the meta must get the variable as an argument
// at the position the binder takes in its context: last when the answer
// is true, first otherwise.
template <class B>
bool solveAsBinderVariable(TypeChecker<B>& tc, Syntax::MetaID m, const Bd<B>& piBinder, const Syntax::Provenance& p) {
  const std::size_t before = getMetaCtx(tc, m).size();
  extendBoundCtxOfMeta(tc, m, piBinder);
  Core::TypingBoundCtx<B> ctx = getMetaCtx(tc, m);
  const bool innermost = before > 0 && ctx.front() == piBinder && ctx.tail().size() == before;
  const auto length = static_cast<std::int64_t>(ctx.size());
  solveMeta(tc, m, E<B>::BoundVar(p, Ix(innermost ? 0 : length - 1)), ctx);
  return innermost;
}

// args with `extra` added last or first, in a vector of exactly that size:
// the arguments of a meta's application are rebuilt once per generalised
// meta, and growing the walk's vector by one would double its capacity.
template <class B>
std::vector<Syntax::Arg<Ix, B>> withArgument(std::vector<Syntax::Arg<Ix, B>> args, Syntax::Arg<Ix, B> extra, bool last) {
  std::vector<Syntax::Arg<Ix, B>> out;
  out.reserve(args.size() + 1);
  if (!last) out.push_back(std::move(extra));
  for (auto& a : args) out.push_back(std::move(a));
  if (last) out.push_back(std::move(extra));
  return out;
}

// How the applications of one generalised meta take its binder's variable:
// the variable is the one of index `depth - outerBinders` at the depth of
// the application, first or last among the arguments.
struct MetaExtension {
  std::int64_t outerBinders = 0;
  bool asLastArgument = false;
};

// The rewrite of `extendApplications`.
template <class B>
struct ExtendApplications {
  using A = Syntax::Arg<Ix, B>;
  const std::unordered_map<std::int64_t, MetaExtension>& targets;
  // A node the term holds more than once (the element type of a nested
  // literal, met again at every level above it) is rewritten once per
  // depth: the result depends on nothing else.
  static constexpr bool shareResults = true;
  std::int64_t shareKey(std::int64_t d) const { return d; }

  const MetaExtension* target(const E<B>& e) const {
    const auto* meta = e.asMeta();
    if (!meta) return nullptr;
    auto it = targets.find(meta->meta.id);
    return it == targets.end() ? nullptr : &it->second;
  }
  static A variable(const Syntax::Provenance& p, std::int64_t d, const MetaExtension& x) {
    return A{p, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, E<B>::BoundVar(p, Ix(d - x.outerBinders))};
  }
  std::int64_t under(std::int64_t d, const Bd<B>&) const { return d + 1; }
  Syntax::Rewrite::Step<E<B>, E<B>> pre(const E<B>& e, std::int64_t) const {
    if (!e.hasMetas()) return Syntax::Rewrite::Step<E<B>, E<B>>::done(e);
    return Syntax::Rewrite::Step<E<B>, E<B>>::descend();
  }
  E<B> meta(const E<B>& e, std::int64_t d) const {
    const MetaExtension* x = target(e);
    return x ? E<B>::App(e.provenance(), e, {variable(e.provenance(), d, *x)}) : e;
  }
  bool visitFun(const E<B>& e) const { return target(e.asApp()->fun) == nullptr; }
  E<B> app(const E<B>& e, E<B> fun, std::vector<A> args, std::int64_t d) const {
    if (!fun.isNull()) return E<B>::App(e.provenance(), std::move(fun), std::move(args));
    const Syntax::Provenance& p = e.provenance();
    const MetaExtension& x = *target(e.asApp()->fun);
    return E<B>::App(p, e.asApp()->fun, withArgument<B>(std::move(args), variable(p, d, x), x.asLastArgument));
  }
};

// `root` with every use of a meta of `targets` applied to the variable of
// its binder (see MetaExtension); the depth is `depth` at the top of root,
// one more under each binder.
template <class B>
E<B> extendApplications(const std::unordered_map<std::int64_t, MetaExtension>& targets, std::int64_t depth,
                        const E<B>& root) {
  ExtendApplications<B> policy{targets};
  return Syntax::Rewrite::rewrite<Ix, B>(root, depth, policy);
}

// The meta becomes the new binder's variable; a binder type that mentions
// the meta would refer to that variable outside its scope.
template <class B>
void failIfInOwnBinderType(Syntax::MetaID m, const E<B>& t) {
  if (Meta::Variable::metasIn(t).member(m))
    Error::compilerDeveloperError(Doc("Cannot generalise over") + Torvane::Prelude::space() + Print::prettyMetaID(m) +
                                  Torvane::Prelude::space() + Doc("as it occurs in the type of its own binder:") +
                                  Torvane::Prelude::space() + Print::prettyVerbose(t));
}

template <class B>
D<B> prependGeneralisedBinder(TypeChecker<B>& tc, Syntax::MetaID m, const Syntax::BinderDisplayForm& form, Syntax::Visibility v,
                              Syntax::Relevance r, const E<B>& binderType, const D<B>& decl) {
  auto [t, d] = removeBinderTypeDependencies<B>(tc, binderType, decl);
  failIfInOwnBinderType<B>(m, t);
  const Syntax::Provenance& declProvenance = Syntax::provenanceOf(decl);
  Bd<B> piBinder{declProvenance, form, v, r, t};
  Syntax::Name lamName = form.namingForm.name().value_or("_");
  Bd<B> lamBinder{declProvenance, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName(lamName), true}, v, r, t};
  const Syntax::Provenance& p = Syntax::provenanceOf(d);
  E<B> newType = E<B>::Pi(p, piBinder, Syntax::typeOf(d));
  std::optional<E<B>> newBody;
  if (auto body = bodyOf<B>(d)) newBody = E<B>::Lam(p, lamBinder, *body);

  const bool innermost = solveAsBinderVariable<B>(tc, m, piBinder, p);
  newType = extendMetaApplications<B>(m, -1, newType, innermost);
  if (newBody) newBody = extendMetaApplications<B>(m, -1, *newBody, innermost);
  D<B> extended = withTypeAndBody<B>(d, std::move(newType), std::move(newBody));
  Torvane::Prelude::logDebug(tc.logger(), LoggingLevel::MaxDetail,
                             [&] { return Doc("prepended-fresh-binder: ") + Print::prettyVerbose(extended); });
  D<B> result = substMetas(tc, extended);
  Torvane::Prelude::logCompilerPassOutput(tc.logger(), [&] { return Print::prettyVerbose(result); });
  return result;
}

// The type of the binder meta m becomes, with the current solutions. When
// that type is itself an unsolved meta (the type of an implicit binder in a
// declaration without a signature, say `g {y} x = x`), nothing can say
// what the binder ranges over: the type meta is reported as unsolved, at
// the place it stands for.
template <class B>
E<B> generalisedMetaType(TypeChecker<B>& tc, Syntax::MetaID m) {
  E<B> type = substMetas(tc, getMetaType(tc, m));
  const auto* app = type.asApp();
  const auto* head = type.asMeta() ? type.asMeta() : app ? app->fun.asMeta() : nullptr;
  if (head)
    Error::throwCompileError(Error::UnsolvedMetas{{{head->meta, Monad::Class::getMetaProvenance(tc, head->meta)}}});
  return type;
}

template <class B>
D<B> prependMetaBinder(TypeChecker<B>& tc, const D<B>& decl, Syntax::MetaID m) {
  E<B> type = generalisedMetaType<B>(tc, m);
  Doc name = Doc("generalisation over") + Torvane::Prelude::space() + prettyMeta(tc, m);
  return Torvane::Prelude::logCompilerPass(tc.logger(), LoggingLevel::MidDetail, name, [&] {
    Syntax::Name binderName = getBinderNameOrFreshName(tc, std::nullopt, type);
    return prependGeneralisedBinder<B>(tc, m,
                                       Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName(binderName), true},
                                       Syntax::Visibility::Implicit(true), Syntax::Relevance::Relevant, type, decl);
  });
}

// The same declaration as one prependMetaBinder per meta of `metas`, in
// order, when nothing is logged. The checker state changes meta by meta
// as there (fresh names, removed dependencies, solutions), but the
// declaration is rebuilt once: the binders are prepended together, the
// applications of all the metas extended in one walk and the solutions
// substituted in one more. One binder at a time walks the whole
// declaration once per meta, and a definition with thousands of untyped
// parameters has thousands of metas, each applied to the parameters
// before it.
template <class B>
D<B> prependMetaBinders(TypeChecker<B>& tc, const D<B>& decl, const Core::MetaSet& metas) {
  // Solutions met in the declaration are substituted before the metas'
  // applications are extended, as the first binder does one at a time.
  const D<B> d = substMetas(tc, decl);
  const Syntax::Provenance& declProvenance = Syntax::provenanceOf(decl);
  const Syntax::Provenance& p = Syntax::provenanceOf(d);
  struct Prepended {
    Syntax::MetaID meta;
    Bd<B> piBinder;
    Bd<B> lamBinder;
    bool asLastArgument;
  };
  std::vector<Prepended> prepended;  // the last one outermost
  for (Syntax::MetaID m : metas) {
    E<B> type = generalisedMetaType<B>(tc, m);
    Syntax::Name name = getBinderNameOrFreshName(tc, std::nullopt, type);
    bool removed = false;
    for (Syntax::MetaID k : Meta::Variable::metasIn(type))
      if (removeMetaDependencies(tc, k)) removed = true;
    E<B> t = removed ? substMetas(tc, type) : type;
    failIfInOwnBinderType<B>(m, t);
    const Syntax::Visibility v = Syntax::Visibility::Implicit(true);
    Bd<B> piBinder{declProvenance, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName(name), true}, v,
                   Syntax::Relevance::Relevant, t};
    Bd<B> lamBinder{declProvenance, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName(name), true}, v,
                    Syntax::Relevance::Relevant, t};
    const bool last = solveAsBinderVariable<B>(tc, m, piBinder, p);
    prepended.push_back(Prepended{m, std::move(piBinder), std::move(lamBinder), last});
  }
  const auto count = static_cast<std::int64_t>(prepended.size());
  std::unordered_map<std::int64_t, MetaExtension> targets;
  E<B> type = Syntax::typeOf(d);
  std::optional<E<B>> body = bodyOf<B>(d);
  for (std::int64_t j = 0; j < count; ++j) {
    const Prepended& x = prepended[static_cast<std::size_t>(j)];
    targets.emplace(x.meta.id, MetaExtension{count - 1 - j, x.asLastArgument});
    type = E<B>::Pi(p, x.piBinder, std::move(type));
    if (body) body = E<B>::Lam(p, x.lamBinder, std::move(*body));
  }
  type = extendApplications<B>(targets, -1, type);
  if (body) body = extendApplications<B>(targets, -1, *body);
  return substMetas(tc, withTypeAndBody<B>(d, std::move(type), std::move(body)));
}

} // namespace detail

template <class B>
Syntax::Expr<Ix, B> extendMetaApplications(Syntax::MetaID m, std::int64_t depth, const Syntax::Expr<Ix, B>& root,
                                           bool asLastArgument) {
  const std::unordered_map<std::int64_t, detail::MetaExtension> targets{{m.id, detail::MetaExtension{0, asLastArgument}}};
  return detail::extendApplications<B>(targets, depth, root);
}

namespace detail {

// The rewrite of `extendMetaApplicationsAtOffsets`.
template <class B>
struct ExtendAtOffsets {
  using A = Syntax::Arg<Ix, B>;
  const std::map<Syntax::MetaID, std::int64_t>& offsets;
  // Shared nodes rewritten once per depth, as in `extendApplications`.
  static constexpr bool shareResults = true;
  std::int64_t shareKey(std::int64_t d) const { return d; }

  const std::int64_t* offsetOf(const E<B>& e) const {
    const auto* meta = e.asMeta();
    if (!meta) return nullptr;
    auto it = offsets.find(meta->meta);
    return it == offsets.end() ? nullptr : &it->second;
  }
  static A variable(const Syntax::Provenance& p, std::int64_t d) {
    return A{p, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, E<B>::BoundVar(p, Ix(d))};
  }
  std::int64_t under(std::int64_t d, const Syntax::Binder<Ix, B>&) const { return d + 1; }
  Syntax::Rewrite::Step<E<B>, E<B>> pre(const E<B>& e, std::int64_t) const {
    if (!e.hasMetas()) return Syntax::Rewrite::Step<E<B>, E<B>>::done(e);
    return Syntax::Rewrite::Step<E<B>, E<B>>::descend();
  }
  E<B> meta(const E<B>& e, std::int64_t d) const {
    const std::int64_t* k = offsetOf(e);
    return k ? E<B>::App(e.provenance(), e, {variable(e.provenance(), d + *k)}) : e;
  }
  bool visitFun(const E<B>& e) const { return !offsetOf(e.asApp()->fun); }
  E<B> app(const E<B>& e, E<B> fun, std::vector<A> args, std::int64_t d) const {
    if (!fun.isNull()) return E<B>::App(e.provenance(), std::move(fun), std::move(args));
    const Syntax::Provenance& p = e.provenance();
    return E<B>::App(p, e.asApp()->fun, withArgument<B>(std::move(args), variable(p, d + *offsetOf(e.asApp()->fun)), false));
  }
};

// Every use of a meta of `offsets` given, as its first argument, the
// variable `offset` binders above the root of `root`: what
// extendMetaApplications(m, offset - 1, Pi(b_offset, ... Pi(b_1, root)))
// does for each such m, in one walk.
template <class B>
E<B> extendMetaApplicationsAtOffsets(const std::map<Syntax::MetaID, std::int64_t>& offsets, const E<B>& root) {
  ExtendAtOffsets<B> policy{offsets};
  return Syntax::Rewrite::rewrite<Ix, B>(root, std::int64_t{0}, policy);
}

// Generalisation over the instance constraints in one pass over the
// declaration, when it gives exactly what prepending one binder at a time
// gives (generaliseOverUnsolvedConstraints below), which walks the whole
// declaration once per binder. It does when the declaration holds no
// solved meta, the solution metas are distinct, unsolved, without a
// context and absent from every goal, and the metas of the goals have no
// context (so no dependency is removed and no step changes a later one),
// and when the steps' results are not logged. Otherwise (nothing changed)
// none is returned.
template <class B>
std::optional<D<B>> generaliseInOnePass(TypeChecker<B>& tc, const D<B>& decl,
                                        const std::vector<Core::WithConstraintContext<Core::InstanceConstraint<B>, B>>& constraints,
                                        const std::vector<Core::ContextualisedConstraint<B>>& active,
                                        std::vector<Core::WithConstraintContext<Core::InstanceConstraint<B>, B>>& kept) {
  if (Torvane::Prelude::isLogged(tc.logger(), LoggingLevel::MidDetail)) return std::nullopt;
  const D<B> substituted = substMetas(tc, decl);
  if (!Syntax::typeOf(substituted).sameNode(Syntax::typeOf(decl))) return std::nullopt;
  if (const E<B>* body = Syntax::bodyOf(decl); body && !Syntax::bodyOf(substituted)->sameNode(*body)) return std::nullopt;
  const auto& substitution = Monad::Class::getMetaSubstitution(tc);
  std::vector<Core::InstanceConstraint<B>> resolved;
  resolved.reserve(constraints.size());
  std::set<Syntax::MetaID> solutionMetas;
  Core::MetaSet goalMetas;
  for (const auto& c : constraints) {
    resolved.push_back(substMetas(tc, c.objectIn));
    const Syntax::MetaID m = resolved.back().instanceSolutionMeta;
    if (!solutionMetas.insert(m).second || substitution.member(m) || !getMetaCtx(tc, m).empty()) return std::nullopt;
    goalMetas.unionInPlace(Meta::Variable::metasIn(resolved.back()));
  }
  for (Syntax::MetaID m : goalMetas)
    if (solutionMetas.count(m) || !getMetaCtx(tc, m).empty()) return std::nullopt;

  // The metas of the declaration's type, and those linked to them. A
  // binder adds the metas of its type, which are linked already, so the
  // linked set changes only when a solution meta leaves the type.
  Core::MetaSet typeMetas = Meta::Variable::metasIn(Syntax::typeOf(decl));
  Core::MetaSet linked = getMetasLinkedToMetasIn(tc, active, Syntax::typeOf(decl));
  struct Prepended {
    Bd<B> piBinder;
    Bd<B> lamBinder;
  };
  std::vector<Prepended> prepended;
  std::map<Syntax::MetaID, std::int64_t> offsets;
  const Syntax::Provenance& declProvenance = Syntax::provenanceOf(decl);
  for (std::size_t i = 0; i < constraints.size(); ++i) {
    const auto& c = constraints[i];
    const Core::InstanceConstraint<B>& resolve = resolved[i];
    Core::MetaSet metas = Meta::Variable::metasIn(resolve);
    if (!Meta::Set::isSubsetOf(metas, linked)) {
      kept.push_back(c);
      continue;
    }
    const Syntax::MetaID m = resolve.instanceSolutionMeta;
    E<B> t = substMetas(tc, Normalise::Quote::quote<B>(c.contextOf.originalProvenance, Lv(0), resolve.instanceGoal));
    const Syntax::Visibility v = Syntax::Visibility::Instance(true);
    Bd<B> piBinder{declProvenance, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyType(), true}, v,
                   resolve.instanceRelevance, t};
    Bd<B> lamBinder{declProvenance, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName("_"), true}, v,
                    resolve.instanceRelevance, t};
    extendBoundCtxOfMeta(tc, m, piBinder);
    solveMeta(tc, m, E<B>::BoundVar(declProvenance, Ix(0)), getMetaCtx(tc, m));
    offsets.emplace(m, static_cast<std::int64_t>(prepended.size()));
    prepended.push_back(Prepended{std::move(piBinder), std::move(lamBinder)});
    const bool leaves = typeMetas.member(m);
    typeMetas = std::move(typeMetas) | metas;
    if (leaves) {
      typeMetas = Meta::Set::difference(typeMetas, Core::MetaSet{m});
      // Relinked from what the type mentions now.
      Core::MetaSet relinked = typeMetas;
      std::vector<Core::MetaSet> remaining;
      for (const auto& a : active) remaining.push_back(Meta::Variable::metasIn(a.objectIn));
      for (bool grew = true; grew;) {
        grew = false;
        for (auto& k : remaining)
          if (!k.empty() && !Meta::Set::disjoint(k, relinked)) {
            relinked.unionInPlace(k);
            k = Core::MetaSet{};
            grew = true;
          }
      }
      linked = std::move(relinked);
    }
  }
  if (prepended.empty()) return decl;
  E<B> type = extendMetaApplicationsAtOffsets<B>(offsets, Syntax::typeOf(decl));
  std::optional<E<B>> body;
  if (auto b = bodyOf<B>(decl)) body = extendMetaApplicationsAtOffsets<B>(offsets, *b);
  for (const Prepended& b : prepended) {
    type = E<B>::Pi(declProvenance, b.piBinder, std::move(type));
    if (body) body = E<B>::Lam(declProvenance, b.lamBinder, std::move(*body));
  }
  return substMetas(tc, withTypeAndBody<B>(decl, std::move(type), std::move(body)));
}

// The meta an instance constraint's solution meta stands for now. Removing
// the dependencies of the metas of a binder prepended before may have
// solved it as a function that ignores its whole context and gives a fresh
// meta (?m := \x -> ?n, the dependency of the instance on x removed): the
// constraint is then the one on ?n, which is generalised in its place
// (solving ?m again would be an internal error).
template <class B>
Syntax::MetaID metaStandingFor(TypeChecker<B>& tc, Syntax::MetaID m) {
  std::set<Syntax::MetaID> seen;
  while (seen.insert(m).second) {
    const auto* solution = Monad::Class::getMetaSubstitution(tc).lookup(m);
    if (!solution || solution->forwarded > 0) return m;
    const auto* meta = solution->body.unnormalised.asMeta();
    if (!meta) return m;
    m = meta->meta;
  }
  return m;
}

// The metas linked to the declaration's type through a fixed list of
// constraints (what getMetasLinkedToMetasIn gives), kept while the type's
// metas change one by one. The metas of each constraint form one class
// (union-find over the constraints, built once); a meta is linked when the
// type mentions it or a meta of its class.
class LinkedToType {
public:
  template <class B>
  explicit LinkedToType(const std::vector<Core::ContextualisedConstraint<B>>& constraints) {
    for (const auto& c : constraints) {
      const Core::MetaSet metas = Meta::Variable::metasIn(c.objectIn);
      for (Syntax::MetaID m : metas) {
        parent_.try_emplace(m.id, m.id);
        unite(metas.toList().front().id, m.id);
      }
    }
  }
  // The type gains (or loses) one mention of m: the type's metas are
  // counted from the sources that mention them.
  void add(Syntax::MetaID m) {
    if (mentions_[m.id]++ == 0)
      if (const auto r = root(m.id)) ++linkedRoots_[*r];
  }
  void remove(Syntax::MetaID m) {
    auto it = mentions_.find(m.id);
    if (it == mentions_.end() || it->second == 0) return;
    if (--it->second == 0)
      if (const auto r = root(m.id)) --linkedRoots_[*r];
  }
  bool linked(Syntax::MetaID m) {
    if (auto it = mentions_.find(m.id); it != mentions_.end() && it->second > 0) return true;
    const auto r = root(m.id);
    if (!r) return false;
    auto it = linkedRoots_.find(*r);
    return it != linkedRoots_.end() && it->second > 0;
  }

private:
  std::optional<std::int64_t> root(std::int64_t m) {
    auto it = parent_.find(m);
    if (it == parent_.end()) return std::nullopt;
    return find(m);
  }
  std::int64_t find(std::int64_t m) {
    while (true) {
      std::int64_t& p = parent_[m];
      if (p == m) return m;
      std::int64_t& grand = parent_[p];
      p = grand;  // halves the path
      m = p;
    }
  }
  void unite(std::int64_t a, std::int64_t b) {
    a = find(a);
    b = find(b);
    if (a != b) parent_[b] = a;
  }
  std::unordered_map<std::int64_t, std::int64_t> parent_;
  std::unordered_map<std::int64_t, std::int64_t> mentions_;
  std::unordered_map<std::int64_t, std::int64_t> linkedRoots_;
};

// Generalisation over the instance constraints as prepending one binder at
// a time does it (the loop of generaliseOverUnsolvedConstraints below),
// with the checker state changed constraint by constraint in the same
// order, but the declaration rebuilt once. One binder at a time walks the
// whole declaration and every constraint once per constraint: a chain of
// n lets compared without a signature leaves some 3n constraints, each
// mentioning metas over up to n variables.
//
// What decides a step is the set of metas of the declaration's type: the
// metas of the original type, substituted again only when a step solves
// one of them, and those of the binder types so far, which mention only
// metas without a context (their dependencies were removed), so a binder
// type loses exactly the metas generalised later. At the end the
// solutions that removed dependencies are substituted first, so that the
// fresh metas they give are met where one binder at a time met them, the
// uses of every generalised meta get their binder's variable in one walk,
// and all solutions are substituted in one more.
//
// It needs a declaration the current solutions leave as it is (the first
// binder extends the uses of its meta before substituting) and nothing
// logged at the steps' level; otherwise (nothing changed) none is returned.
template <class B>
std::optional<D<B>> generaliseInOneRebuild(TypeChecker<B>& tc, const D<B>& decl,
                                           const std::vector<Core::WithConstraintContext<Core::InstanceConstraint<B>, B>>& constraints,
                                           const std::vector<Core::ContextualisedConstraint<B>>& active,
                                           std::vector<Core::WithConstraintContext<Core::InstanceConstraint<B>, B>>& kept) {
  if (Torvane::Prelude::isLogged(tc.logger(), LoggingLevel::MidDetail)) return std::nullopt;
  const D<B> substituted = substMetas(tc, decl);
  if (!Syntax::typeOf(substituted).sameNode(Syntax::typeOf(decl))) return std::nullopt;
  if (const E<B>* body = Syntax::bodyOf(decl); body && !Syntax::bodyOf(substituted)->sameNode(*body)) return std::nullopt;

  // The solutions as they stand, and those that remove dependencies from
  // now on: all but the generalised metas' own.
  auto beforeGeneralising = Monad::Class::getMetaSubstitution(tc);
  bool removedAny = false;

  LinkedToType links(active);
  // The original type, under the binders prepended so far, with the
  // solutions substituted, and its metas.
  E<B> originalType = Syntax::typeOf(decl);
  Core::MetaSet originalTypeMetas = Meta::Variable::metasIn(originalType);
  for (Syntax::MetaID m : originalTypeMetas) links.add(m);
  std::unordered_set<std::int64_t> binderTypeMetas;

  struct Prepended {
    Syntax::MetaID meta;
    Bd<B> piBinder;
    Bd<B> lamBinder;
    bool asLastArgument;
  };
  std::vector<Prepended> prepended;  // the last one outermost
  const Syntax::Provenance& p = Syntax::provenanceOf(decl);
  for (auto c : constraints) {
    c.objectIn.instanceSolutionMeta = metaStandingFor<B>(tc, c.objectIn.instanceSolutionMeta);
    const Core::InstanceConstraint<B> resolve = substMetas(tc, c.objectIn);
    const Core::MetaSet goalMetas = Meta::Variable::metasIn(resolve);
    if (!std::all_of(goalMetas.begin(), goalMetas.end(), [&](Syntax::MetaID g) { return links.linked(g); })) {
      kept.push_back(c);
      continue;
    }
    const Syntax::MetaID m = resolve.instanceSolutionMeta;
    E<B> t = substMetas(tc, Normalise::Quote::quote<B>(c.contextOf.originalProvenance, Lv(0), resolve.instanceGoal));
    std::vector<Syntax::MetaID> solved;
    for (Syntax::MetaID k : Meta::Variable::metasIn(t))
      if (removeMetaDependencies(tc, k)) {
        beforeGeneralising = beforeGeneralising.insert(k, *Monad::Class::getMetaSubstitution(tc).lookup(k));
        solved.push_back(k);
      }
    if (!solved.empty()) {
      removedAny = true;
      t = substMetas(tc, t);
    }
    failIfInOwnBinderType<B>(m, t);
    const Syntax::Visibility v = Syntax::Visibility::Instance(true);
    Bd<B> piBinder{p, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyType(), true}, v, resolve.instanceRelevance, t};
    Bd<B> lamBinder{p, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName("_"), true}, v,
                    resolve.instanceRelevance, t};
    const bool last = solveAsBinderVariable<B>(tc, m, piBinder, p);
    solved.push_back(m);
    prepended.push_back(Prepended{m, std::move(piBinder), std::move(lamBinder), last});

    // The metas of the type after this step.
    for (Syntax::MetaID k : solved)
      if (binderTypeMetas.erase(k.id)) links.remove(k);
    if (std::any_of(solved.begin(), solved.end(), [&](Syntax::MetaID k) { return originalTypeMetas.member(k); })) {
      const auto depth = static_cast<std::int64_t>(prepended.size()) - 1;
      const std::unordered_map<std::int64_t, MetaExtension> targets{{m.id, MetaExtension{0, last}}};
      originalType = substMetas(tc, extendApplications<B>(targets, depth, originalType));
      for (Syntax::MetaID k : originalTypeMetas) links.remove(k);
      originalTypeMetas = Meta::Variable::metasIn(originalType);
      for (Syntax::MetaID k : originalTypeMetas) links.add(k);
    }
    for (Syntax::MetaID k : Meta::Variable::metasIn(t))
      if (binderTypeMetas.insert(k.id).second) links.add(k);
  }
  if (prepended.empty()) return decl;

  E<B> type = Syntax::typeOf(decl);
  std::optional<E<B>> body = bodyOf<B>(decl);
  const auto count = static_cast<std::int64_t>(prepended.size());
  std::unordered_map<std::int64_t, MetaExtension> targets;
  for (std::int64_t j = 0; j < count; ++j) {
    const Prepended& x = prepended[static_cast<std::size_t>(j)];
    targets.emplace(x.meta.id, MetaExtension{count - 1 - j, x.asLastArgument});
    type = E<B>::Pi(p, x.piBinder, std::move(type));
    if (body) body = E<B>::Lam(p, x.lamBinder, std::move(*body));
  }
  if (removedAny) {
    Meta::Substitution::MetaSubstituter<B> removals(tc, beforeGeneralising);
    type = removals.expr(type);
    if (body) body = removals.expr(*body);
  }
  type = extendApplications<B>(targets, -1, type);
  if (body) body = extendApplications<B>(targets, -1, *body);
  return substMetas(tc, withTypeAndBody<B>(decl, std::move(type), std::move(body)));
}

} // namespace detail

template <class B>
Syntax::Decl<Ix, B> GeneraliseFamily<B>::generaliseOverUnsolvedConstraintsImpl(TypeChecker<B>& tc,
                                                                              const Syntax::Decl<Ix, B>& decl) {
  using namespace detail;
  return Torvane::Prelude::logCompilerPass(
      tc.logger(), LoggingLevel::MidDetail, Doc("generalisation over unsolved type-class constraints"), [&] {
        using Instance = Core::WithConstraintContext<Core::InstanceConstraint<B>, B>;
        std::vector<Instance> constraints;
        for (const Instance& c : Monad::Class::getActiveInstanceConstraints(tc)) constraints.push_back(substMetas(tc, c));
        std::vector<Core::ContextualisedConstraint<B>> active;
        for (const auto& c : Monad::Class::getActiveConstraints(tc)) active.push_back(substMetas(tc, c));

        std::vector<Instance> kept;  // in the order rejected; reversed at the end
        if (std::optional<D<B>> done = generaliseInOnePass<B>(tc, decl, constraints, active, kept)) {
          std::reverse(kept.begin(), kept.end());
          setInstanceConstraints(tc, std::move(kept));
          return *done;
        }
        kept.clear();
        if (std::optional<D<B>> done = generaliseInOneRebuild<B>(tc, decl, constraints, active, kept)) {
          std::reverse(kept.begin(), kept.end());
          setInstanceConstraints(tc, std::move(kept));
          return *done;
        }
        kept.clear();
        D<B> current = decl;
        for (Instance c : constraints) {
          c.objectIn.instanceSolutionMeta = metaStandingFor<B>(tc, c.objectIn.instanceSolutionMeta);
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
Syntax::Decl<Ix, B> GeneraliseFamily<B>::generaliseOverUnsolvedMetaVariablesImpl(TypeChecker<B>& tc,
                                                                                const Syntax::Decl<Ix, B>& decl) {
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
        // One binder at a time shows each step in the log.
        if (!Torvane::Prelude::isLogged(tc.logger(), LoggingLevel::MidDetail))
          return substMetas(tc, prependMetaBinders<B>(tc, decl, metas));
        D<B> current = decl;
        for (Syntax::MetaID m : metas) current = prependMetaBinder<B>(tc, current, m);
        return substMetas(tc, current);
      });
}

} // namespace Torvane::Compile::Type::Generalise
