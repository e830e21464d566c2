#pragma once
// Definitions of FunctionaliseResources.hpp; include only from the .cpp
// that instantiates them for a builtin set.
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/FunctionaliseResources.hpp"
#include "Torvane/Compile/Prelude/Traversals.hpp"
#include "Torvane/Compile/Print.hpp"

namespace Torvane::Compile::FunctionaliseResources {

namespace detail {

inline Torvane::Prelude::Doc passName() { return Torvane::Prelude::Doc("resource functionalisation"); }

template <class B>
const std::vector<Name>& usageOf(const FuncState<B>& state, const Identifier& x) {
  return Error::lookupInDeclCtx(passName(), x, state.resourceUsageDeclCtx);
}

// A binder hook that runs the body as it is.
template <class B>
Syntax::Expr<Ix, B> plainBody(const Syntax::Binder<Ix, B>&, const std::function<Syntax::Expr<Ix, B>()>& body) {
  return body();
}

} // namespace detail

template <class B>
std::set<Name> FunctionaliseFamily<B>::collectUsedResourcesImpl(const Syntax::Expr<Ix, B>& e, const FuncState<B>& state) {
  using E = Syntax::Expr<Ix, B>;
  std::set<Name> used;
  const Prelude::FreeVarUpdate<Ix, B> update = [&](const Prelude::FreeVarTraversal<Ix, B>& traverse,
                                                   const Syntax::Provenance& pa, const Syntax::Provenance& pv,
                                                   const Identifier& x, const std::vector<Syntax::Arg<Ix, B>>& args) {
    for (const auto& a : args) traverse(a.expr);
    if (state.resourceDeclarations.contains(x.name)) used.insert(x.name);
    const std::vector<Name>& needed = detail::usageOf(state, x);
    used.insert(needed.begin(), needed.end());
    return Syntax::normAppList(pa, E::FreeVar(pv, x), args);
  };
  Prelude::traverseFreeVarsM<Ix, B>(detail::plainBody<B>, update, e);
  return used;
}

template <class B>
ResourceBinders<B> FunctionaliseFamily<B>::resourceBindersForImpl(BinderFlavour flavour, const Syntax::Provenance& p, const std::set<Name>& used,
                                      const FuncState<B>& state) {
  ResourceBinders<B> out{flavour, p, {}, {}};
  for (const auto& [name, type] : state.resourceDeclarations.entries()) {
    if (!used.contains(name)) continue;
    const Syntax::BinderNamingForm naming = flavour == BinderFlavour::Type ? Syntax::BinderNamingForm::NameAndType(name)
                                                                           : Syntax::BinderNamingForm::OnlyName(name);
    out.binders.push_back(Syntax::Binder<Ix, B>{p, Syntax::BinderDisplayForm{naming, true},
                                                Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, type});
    out.names.push_back(name);
  }
  return out;
}

template <class B>
Syntax::Expr<Ix, B> FunctionaliseFamily<B>::substituteResourcesImpl(const ResourceBinders<B>& binders, const Syntax::Expr<Ix, B>& e,
                                        const FuncState<B>& state) {
  using E = Syntax::Expr<Ix, B>;
  const auto n = static_cast<std::int64_t>(binders.names.size());
  std::map<Name, std::int64_t> positions;
  for (std::int64_t i = 0; i < n; ++i) positions.emplace(binders.names[static_cast<std::size_t>(i)], i);
  std::int64_t depth = 0;

  // The variable bound to the resource `name` at the current depth.
  auto resourceVar = [&](const Syntax::Provenance& pa, const Name& name, const Identifier& x) {
    auto it = positions.find(name);
    if (it == positions.end()) Error::internalScopingError(detail::passName(), x);
    return E::BoundVar(pa, Ix(depth + n - 1 - it->second));
  };

  const Prelude::BinderHook<Ix, B> hook = [&](const Syntax::Binder<Ix, B>&, const std::function<E()>& body) {
    struct Deeper {
      std::int64_t& d;
      explicit Deeper(std::int64_t& depthRef) : d(depthRef) { ++d; }
      ~Deeper() { --d; }
      Deeper(const Deeper&) = delete;
      Deeper& operator=(const Deeper&) = delete;
    } deeper(depth);
    return body();
  };
  const Prelude::FreeVarUpdate<Ix, B> update = [&](const Prelude::FreeVarTraversal<Ix, B>& traverse,
                                                   const Syntax::Provenance& pa, const Syntax::Provenance& pv,
                                                   const Identifier& x, const std::vector<Syntax::Arg<Ix, B>>& args) {
    std::vector<Syntax::Arg<Ix, B>> rewritten;
    rewritten.reserve(args.size());
    for (const auto& a : args)
      rewritten.push_back(Syntax::Arg<Ix, B>{a.provenance, a.visibility, a.relevance, traverse(a.expr)});
    E head = state.resourceDeclarations.contains(x.name) ? resourceVar(pa, x.name, x) : E::FreeVar(pv, x);
    std::vector<Syntax::Arg<Ix, B>> allArgs;
    const std::vector<Name>& needed = detail::usageOf(state, x);
    allArgs.reserve(needed.size() + rewritten.size());
    for (const Name& r : needed)
      allArgs.push_back(
          Syntax::Arg<Ix, B>{pa, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, resourceVar(pa, r, x)});
    for (auto& a : rewritten) allArgs.push_back(std::move(a));
    return Syntax::normAppList(pa, std::move(head), std::move(allArgs));
  };

  E result = Prelude::traverseFreeVarsM<Ix, B>(hook, update, e);
  for (auto it = binders.binders.rbegin(); it != binders.binders.rend(); ++it)
    result = binders.flavour == BinderFlavour::Type ? E::Pi(binders.provenance, *it, std::move(result))
                                                    : E::Lam(binders.provenance, *it, std::move(result));
  return result;
}

template <class B>
Syntax::Prog<Ix, B> FunctionaliseFamily<B>::functionaliseResourcesImpl(Torvane::Prelude::Logger& logger, const Syntax::Prog<Ix, B>& program) {
  using namespace Torvane::Prelude;
  using E = Syntax::Expr<Ix, B>;
  return logCompilerPass(logger, MidDetail, Doc("resource functionalisation"), [&] {
    FuncState<B> state;
    Syntax::Prog<Ix, B> out;
    for (const auto& decl : program.decls) {
      const Identifier& x = Syntax::identifierOf(decl);
      const Doc name = Doc("functionalising") + " " + squotes(pretty(x.name));
      logCompilerPass(logger, MaxDetail, name, [&] {
        if (const auto* a = std::get_if<Syntax::DefAbstract<E>>(&decl)) {
          const std::set<Name> used = collectUsedResources<B>(a->type, state);
          const ResourceBinders<B> binders = resourceBindersFor<B>(BinderFlavour::Type, a->provenance, used, state);
          E type = substituteResources<B>(binders, a->type, state);
          if (a->sort.kind() == Syntax::DefAbstractSort::Kind::PostulateDef) {
            out.decls.push_back(Syntax::DefAbstract<E>{a->provenance, a->identifier, a->sort, std::move(type)});
          } else {
            state.resourceDeclarations.insert(x.name, std::move(type));
          }
          state.resourceUsageDeclCtx.insert_or_assign(x, binders.names);
          return;
        }
        const auto& f = std::get<Syntax::DefFunction<E>>(decl);
        std::set<Name> used = collectUsedResources<B>(f.type, state);
        const std::set<Name> usedInBody = collectUsedResources<B>(f.body, state);
        used.insert(usedInBody.begin(), usedInBody.end());
        const ResourceBinders<B> typeBinders = resourceBindersFor<B>(BinderFlavour::Type, f.provenance, used, state);
        const ResourceBinders<B> termBinders = resourceBindersFor<B>(BinderFlavour::Term, f.provenance, used, state);
        E type = substituteResources<B>(typeBinders, f.type, state);
        E body = substituteResources<B>(termBinders, f.body, state);
        Syntax::DefFunction<E> rewritten{f.provenance, f.identifier, f.annotations, std::move(type), std::move(body)};
        logDebug(logger, MaxDetail, [&] {
          std::vector<Doc> names;
          for (const Name& r : typeBinders.names) names.push_back(pretty(r));
          return Doc("Prepending resources") + " " + list(names);
        });
        logDebug(logger, MaxDetail, [&] { return Print::prettyFriendly(Syntax::Decl<Ix, B>(rewritten)); });
        state.resourceUsageDeclCtx.insert_or_assign(x, typeBinders.names);
        out.decls.push_back(std::move(rewritten));
      });
    }
    return out;
  });
}

} // namespace Torvane::Compile::FunctionaliseResources

#define TORVANE_INSTANTIATE_FUNCTIONALISE_RESOURCES(BUILTIN)                               \
  template struct Torvane::Compile::FunctionaliseResources::FunctionaliseFamily<BUILTIN>;
