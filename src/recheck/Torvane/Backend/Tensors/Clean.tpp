#pragma once
// Definitions of Clean.hpp. Include only from the .cpp that instantiates
// them for a builtin set.
#include <map>
#include <utility>
#include <vector>

#include "Torvane/Backend/Tensors/Clean.hpp"
#include "Torvane/Compile/Normalise/NBE.hpp"
#include "Torvane/Compile/Prelude/Contexts.hpp"
#include "Torvane/Compile/Prelude/ExprWalk.hpp"
#include "Torvane/Compile/Prelude/MonadContext.hpp"
#include "Torvane/Compile/Prelude/Traversals.hpp"

namespace Torvane::Backend::Tensors::Clean {

namespace detail {

using Compile::Prelude::Contexts::BinderCtx;
using Compile::Prelude::MonadContext::ContextT;

// A removed definition: whether it is a type synonym, and its cleaned body.
template <class B>
struct Recorded {
  bool typeSynonym;
  Syntax::Expr<Ix, B> body;
};
template <class B>
using RecordedDefinitions = std::map<Syntax::Identifier, Recorded<B>>;

// cleanExpr as a policy over the rebuilding walk. The context is the
// binders crossed (innermost first): a type synonym applied under them is
// normalised with them in scope, so variables bound inside the declaration
// stay themselves.
template <class B>
struct Cleaner {
  using E = Syntax::Expr<Ix, B>;
  using A = Syntax::Arg<Ix, B>;
  using Ctx = BinderCtx<B>;

  ContextT<B>& ctx;
  const RecordedDefinitions<B>& recorded;

  Ctx under(const Ctx& bound, const Syntax::Binder<Ix, B>& b) const { return bound.push(b); }
  E builtin(const E& e, const Ctx&) const { return e; }
  E boundVar(const E& e, const Ctx&) const { return e; }
  E freeVar(const E& e, const Ctx& bound) const {
    return reference(e.provenance(), e.provenance(), e.asFreeVar()->identifier, {}, bound);
  }
  E app(const E& e, E fun, std::vector<A> args, const Ctx& bound) const {
    const E& written = e.asApp()->fun;
    if (const auto* head = written.asFreeVar())
      return reference(e.provenance(), written.provenance(), head->identifier, std::move(args), bound);
    if (written.asLam()) return Compile::Prelude::substArgs<B>(e.provenance(), std::move(fun), args);
    return Expr::DeBruijn::mkAppMerged(e.provenance(), fun, std::move(args));
  }
  E pi(const E& e, Syntax::Binder<Ix, B> binder, E body, const Ctx&) const {
    binder.displayForm = Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyType(), binder.displayForm.flag};
    return E::Pi(e.provenance(), std::move(binder), std::move(body));
  }

  // A use of a declaration with its cleaned arguments (possibly none).
  E reference(const Syntax::Provenance& p, const Syntax::Provenance& q, const Syntax::Identifier& ident, std::vector<A> args,
              const Ctx& bound) const {
    auto it = recorded.find(ident);
    if (it == recorded.end()) {
      if (args.empty()) return E::FreeVar(q, ident);
      return E::App(p, E::FreeVar(q, ident), std::move(args));
    }
    E inlined = Compile::Prelude::substArgs<B>(p, it->second.body, args);
    if (!it->second.typeSynonym) return inlined;
    std::vector<Syntax::Binder<Ix, B>> outermostFirst;
    outermostFirst.reserve(bound.size());
    for (const Ctx* c = &bound; !c->empty(); c = &c->tail()) outermostFirst.push_back(c->front());
    std::reverse(outermostFirst.begin(), outermostFirst.end());
    return ctx.addBindersToContext(outermostFirst, [&] { return ctx.unnormalise(ctx.normalise(inlined)); });
  }
};

} // namespace detail

template <class B>
Syntax::Prog<Ix, B> CleanFamily<B>::cleanUpHigherOrderStuffImpl(Torvane::Prelude::Logger& logger, const Syntax::Prog<Ix, B>& prog) {
  using E = Syntax::Expr<Ix, B>;
  using Fn = Syntax::DefFunction<E>;
  const auto evaluator = Compile::Normalise::NBE::contextEvaluator<B>();
  detail::RecordedDefinitions<B> recorded;
  // The declaration context grows by one declaration (kept or removed) per
  // step; each step's carrier starts from it with no binders.
  Compile::Prelude::Contexts::GluedDeclCtx<B> decls;
  std::vector<Syntax::Decl<Ix, B>> kept;
  for (const auto& d : prog.decls) {
    detail::ContextT<B> ctx(logger, evaluator, std::move(decls));
    detail::Cleaner<B> cleaner{ctx, recorded};
    const Syntax::Decl<Ix, B> cleaned = Syntax::traverseDecl(
        [&](const E& e) { return Compile::Prelude::ExprWalk::rebuildExpr<Ix, B>(e, detail::BinderCtx<B>{}, cleaner); }, d);
    ctx.addDeclToContext(cleaned, [&] { decls = ctx.getDeclCtx(); });
    const auto* fn = std::get_if<Fn>(&d);
    if (!fn) {
      kept.push_back(cleaned);
    } else if (Syntax::isTypeSynonym(fn->type)) {
      recorded.insert_or_assign(fn->identifier, detail::Recorded<B>{true, std::get<Fn>(cleaned).body});
    } else if (isHigherOrder(fn->type)) {
      recorded.insert_or_assign(fn->identifier, detail::Recorded<B>{false, std::get<Fn>(cleaned).body});
    } else {
      kept.push_back(cleaned);
    }
  }
  return Syntax::Main(std::move(kept));
}

} // namespace Torvane::Backend::Tensors::Clean

#define TORVANE_INSTANTIATE_BACKEND_TENSORS_CLEAN(B) template struct Torvane::Backend::Tensors::Clean::CleanFamily<B>;
