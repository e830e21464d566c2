#pragma once
// Definition of the pass "conversion to JSON" (see JSON.hpp). Included by
// the .cpp of each builtin set that reaches the JSON back end, which
// instantiates it with TORVANE_INSTANTIATE_BACKEND_JSON(B).
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Backend/JSON.hpp"
#include "Torvane/Compile/Arity.hpp"
#include "Torvane/Compile/Descope.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Normalise/NBE.hpp"
#include "Torvane/Compile/Prelude/MonadContext.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Expr/BuiltinInterface/Patterns.hpp"
#include "Torvane/Prelude/Stack.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Backend::JSON {

namespace detail {

using Torvane::Prelude::LoggingLevel;

// The conversion of one declaration's expressions, in the carrier's
// contexts. Recursive over the nesting of the term (run on the big stack).
template <class B>
struct Converter {
  using E = Syntax::Expr<Ix, B>;
  using R = Expr::Relevant::RelExpr<Ix, JBuiltin>;
  using RBinder = Expr::Relevant::RelBinder<Ix, JBuiltin>;

  Compile::Prelude::MonadContext::ContextT<B>& ctx;

  // The names of the binders in scope, innermost first.
  NamesEnv namesEnv() const {
    NamesEnv names;
    names.reserve(ctx.getBoundCtx().size());
    for (const auto* c = &ctx.getBoundCtx(); !c->empty(); c = &c->tail()) {
      std::optional<Syntax::Name> n = Syntax::nameOf(c->front());
      names.push_back(n ? *n : std::string(missingBinderName));
    }
    return names;
  }

  RBinder toJBinder(const Syntax::Binder<Ix, B>& b) {
    return RBinder{b.provenance, Syntax::nameOf(b), toJExpr(b.type)};
  }

  R toJExpr(const E& e) {
    const Syntax::Provenance& p = e.provenance();
    switch (e.kind()) {
    case Syntax::ExprKind::Universe: return R::Universe(p, e.asUniverse()->level);
    case Syntax::ExprKind::BoundVar: return R::BoundVar(p, e.asBoundVar()->var);
    case Syntax::ExprKind::FreeVar: return R::FreeVar(p, e.asFreeVar()->identifier);
    case Syntax::ExprKind::Builtin: return R::Builtin(p, toJBuiltin(namesEnv(), e.asBuiltin()->builtin));
    case Syntax::ExprKind::Hole: Compile::Error::resolutionError(currentPass(), Doc("Hole"));
    case Syntax::ExprKind::Meta: Compile::Error::resolutionError(currentPass(), Doc("Meta"));
    case Syntax::ExprKind::App: return application(e);
    case Syntax::ExprKind::Pi: {
      const auto* pi = e.asPi();
      RBinder binder = toJBinder(pi->binder);
      R body = ctx.addBinderToContext(pi->binder, [&] { return toJExpr(pi->body); });
      return R::Pi(p, std::move(binder), std::move(body));
    }
    case Syntax::ExprKind::Let: {
      const auto* let = e.asLet();
      R bound = toJExpr(let->bound);
      RBinder binder = toJBinder(let->binder);
      R body = ctx.addBinderToContext(let->binder, [&] { return toJExpr(let->body); });
      return R::Let(p, std::move(bound), std::move(binder), std::move(body));
    }
    case Syntax::ExprKind::Lam: return lambdas(e);
    }
    return R();
  }

  // Explicit arguments only; saturated or partial by the arity of the
  // function. A type annotation is its annotated expression.
  R application(const E& e) {
    if (auto ann = Expr::BuiltinInterface::AnnExpr::match(e)) return toJExpr(std::get<2>(*ann));
    const auto* app = e.asApp();
    R fun = toJExpr(app->fun);
    std::vector<R> args;
    for (const auto& a : app->args) {
      if (!a.visibility.isExplicit()) continue;
      args.push_back(toJExpr(a.expr));
    }
    const std::int64_t arity = functionArity(app->fun);
    const auto k = static_cast<std::int64_t>(args.size());
    if (k == 0) return fun;
    if (k == arity) return R::App(e.provenance(), std::move(fun), std::move(args));
    if (k < arity) return R::PartialApp(e.provenance(), arity, std::move(fun), std::move(args));
    // More arguments than the function's type shows: its result is itself
    // a function (a conditional between functions, an element of a vector
    // of functions). The saturated application is applied to the rest.
    if (arity <= 0) return R::App(e.provenance(), std::move(fun), std::move(args));
    std::vector<R> rest(std::make_move_iterator(args.begin() + arity), std::make_move_iterator(args.end()));
    args.resize(static_cast<std::size_t>(arity));
    R saturated = R::App(e.provenance(), std::move(fun), std::move(args));
    return R::App(e.provenance(), std::move(saturated), std::move(rest));
  }

  // The chain of lambdas from e: implicit and instance ones removed (their
  // variable becomes the unit literal), explicit ones collected into one
  // `Lam`.
  R lambdas(const E& e) {
    std::vector<Syntax::Binder<Ix, B>> binders;
    E current = e;
    while (const auto* lam = current.asLam()) {
      if (lam->binder.visibility.isExplicit()) {
        binders.push_back(lam->binder);
        current = lam->body;
      } else {
        const E unit = E::Builtin(Syntax::emptyProvenance(), Expr::BuiltinInterface::mkBuiltinConstructor<B>(Syntax::BuiltinConstructor::LUnit()));
        current = Expr::DeBruijn::substDBInto<E>(unit, lam->body);
      }
    }
    std::vector<RBinder> converted;
    converted.reserve(binders.size());
    for (std::size_t i = 0; i < binders.size(); ++i) {
      const std::vector<Syntax::Binder<Ix, B>> outer(binders.begin(), binders.begin() + static_cast<std::ptrdiff_t>(i));
      converted.push_back(ctx.addBindersToContext(outer, [&] { return toJBinder(binders[i]); }));
    }
    R body = ctx.addBindersToContext(binders, [&] { return toJExpr(current); });
    return R::Lam(e.provenance(), std::move(converted), std::move(body));
  }

  // Declared functions and bound variables count every function-type
  // binder of their normalised type; builtins only the explicit binders of
  // their type.
  std::int64_t functionArity(const E& e) {
    using namespace Torvane::Prelude;
    switch (e.kind()) {
    case Syntax::ExprKind::FreeVar: {
      const auto& decl = ctx.getDecl(currentPass(), e.asFreeVar()->identifier);
      const auto& type = Syntax::typeOf(decl).normalised;
      logDebug(ctx.logger(), LoggingLevel::MaxDetail, [&] { return Compile::Print::prettyVerbose(type); });
      return Compile::Arity::arityFromVType(type);
    }
    case Syntax::ExprKind::BoundVar: {
      // The binder's type is written where the binder stands, ix + 1
      // binders out: shift it to here before normalising, so a type that
      // mentions other bound variables refers to the right ones.
      const Ix ix = e.asBoundVar()->var;
      const auto& binder = ctx.getBoundVarByIx(currentPass(), ix);
      return Compile::Arity::arityFromVType(ctx.normalise(Expr::DeBruijn::liftDBIndices(Expr::DeBruijn::Lv(ix.value + 1), binder.type)));
    }
    case Syntax::ExprKind::Builtin:
      return Compile::Arity::explicitArityFromType(
          Expr::BuiltinInterface::typeBuiltin(Syntax::emptyProvenance(), e.asBuiltin()->builtin));
    case Syntax::ExprKind::App: {
      const auto* app = e.asApp();
      std::int64_t n = functionArity(app->fun);
      for (const auto& a : app->args)
        if (a.visibility.isExplicit()) --n;
      return n;
    }
    case Syntax::ExprKind::Lam: {
      const auto* lam = e.asLam();
      return 1 + ctx.addBinderToContext(lam->binder, [&] { return functionArity(lam->body); });
    }
    case Syntax::ExprKind::Let: {
      const auto* let = e.asLet();
      return ctx.addBinderToContext(let->binder, [&] { return functionArity(let->body); });
    }
    default: break;
    }
    Compile::Error::illTypedError(currentPass(), Compile::Print::prettyVerbose(e));
  }
};

} // namespace detail

template <class B>
  requires ConvertibleToJBuiltin<B> && Expr::BuiltinInterface::TypableBuiltin<B> &&
           Expr::BuiltinInterface::HasStandardData<B>
Doc compileProgToJSON(Torvane::Prelude::Logger& logger, const Syntax::Prog<Ix, B>& prog) {
  using Torvane::Prelude::LoggingLevel;
  using E = Syntax::Expr<Ix, B>;
  using RDecl = Expr::Relevant::RelDecl<Ix, JBuiltin>;
  return Torvane::Prelude::logCompilerPass(logger, LoggingLevel::MinDetail, currentPass(), [&] {
    return Torvane::Prelude::runOnBigStack([&] {
      const auto evaluator = Compile::Normalise::NBE::contextEvaluator<B>();
      // Each declaration is converted with the declarations before it in
      // scope; the context is carried from one step to the next instead of
      // nesting a scope per declaration.
      Compile::Prelude::Contexts::GluedDeclCtx<B> scope;
      Expr::Relevant::RelProg<Ix, JBuiltin> converted;
      converted.decls.reserve(prog.decls.size());
      for (const auto& d : prog.decls) {
        Compile::Prelude::MonadContext::ContextT<B> ctx(logger, evaluator, std::move(scope));
        detail::Converter<B> converter{ctx};
        const Doc passName = currentPass() + " " + "of" + " " + Torvane::Prelude::squotes(Syntax::prettyIdentifier(Syntax::identifierOf(d)));
        converted.decls.push_back(Torvane::Prelude::logCompilerPass(logger, LoggingLevel::MinDetail, passName, [&]() -> RDecl {
          if (const auto* a = std::get_if<Syntax::DefAbstract<E>>(&d)) {
            if (a->sort.kind() != Syntax::DefAbstractSort::Kind::PostulateDef)
              Compile::Error::compilerDeveloperError(Doc("All") + " " + Torvane::Prelude::squotes(Syntax::prettyDefAbstractSort(a->sort)) + " " +
                                                     "declarations should have been removed before 'conversion to JSON'");
            return Expr::Relevant::RelDefPostulate<Ix, JBuiltin>{a->provenance, a->identifier, converter.toJExpr(a->type)};
          }
          const auto& f = std::get<Syntax::DefFunction<E>>(d);
          auto type = converter.toJExpr(f.type);
          auto body = converter.toJExpr(f.body);
          return Expr::Relevant::RelDefFunction<Ix, JBuiltin>{f.provenance, f.identifier, std::move(type), std::move(body)};
        }));
        ctx.addDeclToContext(d, [&] { scope = ctx.getDeclCtx(); });
      }
      const RelProgJ named = Compile::Descope::descopeNamed(converted);
      return Torvane::Prelude::pretty(Torvane::Prelude::encodePrettyJson(relProgToJSON(named), Torvane::Prelude::prettyJSONConfig));
    });
  });
}

} // namespace Torvane::Backend::JSON

#define TORVANE_INSTANTIATE_BACKEND_JSON(BUILTIN)                                                                   \
  namespace Torvane::Backend::JSON {                                                                                \
  template Doc compileProgToJSON<BUILTIN>(Torvane::Prelude::Logger&, const Syntax::Prog<Ix, BUILTIN>&);             \
  }
