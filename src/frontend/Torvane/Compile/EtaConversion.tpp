#pragma once
// Definitions of eta-expansion (see EtaConversion.hpp). Included by
// EtaConversion.cpp, which instantiates them per builtin set
// (TORVANE_INSTANTIATE_COMPILE_ETA_CONVERSION).
#include <utility>
#include <variant>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/EtaConversion.hpp"
#include "Torvane/Compile/Normalise/Monad.hpp"
#include "Torvane/Compile/Normalise/NBE.hpp"
#include "Torvane/Compile/Prelude/Unnormalise.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::EtaConversion {

namespace detail {

using Expr::DeBruijn::Lv;
using Torvane::Prelude::Doc;

template <class B>
[[noreturn]] void moreLambdasThanPis(const Syntax::Decl<Ix, B>& decl, const Expr::Normalised::Value<B>& problematicType,
                                     const Syntax::Expr<Ix, B>& problematicBody) {
  using namespace Torvane::Prelude;
  const Syntax::Expr<Ix, B>* body = Syntax::bodyOf(decl);
  Doc details = vsep({Doc("type:") + " " + Print::prettyVerbose(Syntax::typeOf(decl)),
                      Doc("body:") + " " + (body ? Print::prettyVerbose(*body) : Doc()),
                      Doc("problematic-type:") + " " + Print::prettyVerbose(problematicType),
                      Doc("problematic-body") + " " + Print::prettyVerbose(problematicBody)});
  Doc message = Doc("More lambdas found than pis during") + " " + "eta-expansion" + " " + "of" + " " +
                squotes(Syntax::prettyIdentifier(Syntax::identifierOf(decl))) + ":" + nest(2, line() + details);
  Error::throwCompileError(Error::DevError{message});
}

// The glued form of a declaration, normalised in the carrier's contexts
// (type first, then body), as the carrier adds declarations.
template <class B>
Prelude::Contexts::GluedDecl<B> glue(Prelude::MonadContext::ContextT<B>& ctx, const Syntax::Decl<Ix, B>& d,
                                    const Expr::Normalised::Value<B>* normalisedType) {
  using GluedExpr = Expr::Normalised::GluedExpr<B>;
  if (const auto* a = std::get_if<Syntax::DefAbstract<Syntax::Expr<Ix, B>>>(&d))
    return Syntax::DefAbstract<GluedExpr>{a->provenance, a->identifier, a->sort, GluedExpr{a->type, ctx.normalise(a->type)}};
  const auto& f = std::get<Syntax::DefFunction<Syntax::Expr<Ix, B>>>(d);
  GluedExpr type{f.type, normalisedType ? *normalisedType : ctx.normalise(f.type)};
  GluedExpr body{f.body, ctx.normalise(f.body)};
  return Syntax::DefFunction<GluedExpr>{f.provenance, f.identifier, f.annotations, std::move(type), std::move(body)};
}

} // namespace detail

template <class B>
Syntax::Expr<Ix, B> EtaConversionFamily<B>::expandBodyImpl(Prelude::MonadContext::ContextT<B>& ctx, const Syntax::Decl<Ix, B>& decl,
                               const Expr::Normalised::Value<B>& type, const Syntax::Expr<Ix, B>& body) {
  using E = Syntax::Expr<Ix, B>;
  const auto* pi = type.asPi();
  if (!pi) {
    if (body.asLam()) detail::moreLambdasThanPis(decl, type, body);
    return body;
  }

  if (const auto* lam = body.asLam()) {
    // The lambda's binder enters the bound context like an inserted one, so
    // that binder types quoted further in (counted against every enclosing
    // function-type binder) get their indices right.
    E inner = ctx.addBinderToContext(lam->binder, [&] { return expandBody(ctx, decl, pi->body, lam->body); });
    return E::Lam(body.provenance(), lam->binder, std::move(inner));
  }

  const Lv depth(static_cast<std::int64_t>(ctx.getBoundCtx().size()));
  const Syntax::Binder<Ix, B> lamBinder = ctx.piBinderToLamBinder(Prelude::Unnormalise::unnormalise<B>(depth, pi->binder));
  const Syntax::Provenance& p = body.provenance();
  const E lifted = Expr::DeBruijn::liftDBIndices(Lv(1), body);
  Syntax::Arg<Ix, B> arg{lamBinder.provenance, lamBinder.visibility, lamBinder.relevance, E::BoundVar(p, Ix(0))};
  E applied = Expr::DeBruijn::mkAppMerged(p, lifted, {std::move(arg)});
  E inner = ctx.addBinderToContext(lamBinder, [&] { return expandBody(ctx, decl, pi->body, applied); });
  return E::Lam(p, lamBinder, std::move(inner));
}

template <class B>
std::vector<Syntax::Decl<Ix, B>> EtaConversionFamily<B>::etaExpandDeclsImpl(Logger& logger, const Prelude::MonadContext::ContextEvaluator<B>& evaluator,
                                                Prelude::Contexts::GluedDeclCtx<B> scope,
                                                const std::vector<Syntax::Decl<Ix, B>>& decls) {
  using E = Syntax::Expr<Ix, B>;
  std::vector<Syntax::Decl<Ix, B>> out;
  out.reserve(decls.size());
  for (const auto& d : decls) {
    Prelude::MonadContext::ContextT<B> ctx(logger, evaluator, scope);
    Syntax::Decl<Ix, B> expanded = d;
    std::optional<Expr::Normalised::Value<B>> type;
    if (const auto* f = std::get_if<Syntax::DefFunction<E>>(&d)) {
      type = ctx.normalise(f->type);
      E body = expandBody(ctx, d, *type, f->body);
      expanded = Syntax::DefFunction<E>{f->provenance, f->identifier, f->annotations, f->type, std::move(body)};
    }
    scope.insert_or_assign(Syntax::identifierOf(expanded), detail::glue(ctx, expanded, type ? &*type : nullptr));
    out.push_back(std::move(expanded));
  }
  return out;
}

template <class B>
Syntax::Prog<Ix, B> EtaConversionFamily<B>::etaExpandProgImpl(Logger& logger, const Syntax::Prog<Ix, B>& prog) {
  return Syntax::Prog<Ix, B>{etaExpandDecls<B>(logger, Normalise::NBE::contextEvaluator<B>(), {}, prog.decls)};
}

} // namespace Torvane::Compile::EtaConversion

#define TORVANE_INSTANTIATE_COMPILE_ETA_CONVERSION(BUILTIN)                       \
  template struct Torvane::Compile::EtaConversion::EtaConversionFamily<BUILTIN>;
