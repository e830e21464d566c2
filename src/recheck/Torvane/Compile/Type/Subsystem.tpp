#pragma once
// Definitions of Subsystem.hpp. Include only from the .cpp that
// instantiates them for a builtin set or typing system.
#include <utility>
#include <vector>

#include "Torvane/Compile/Monomorphisation.hpp"
#include "Torvane/Compile/Prelude/ExprWalk.hpp"
#include "Torvane/Compile/Prelude/Traversals.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Compile/Type.hpp"
#include "Torvane/Compile/Type/Irrelevance.hpp"
#include "Torvane/Compile/Type/Subsystem.hpp"
#include "Torvane/Expr/BuiltinInterface.hpp"

namespace Torvane::Compile::Type::Subsystem {

namespace detail {

using Torvane::Prelude::Doc;
using Torvane::Prelude::LoggingLevel;

// The first argument that is an instance argument inserted by the checker,
// and the arguments after it.
template <class B>
std::pair<Syntax::Expr<Ix, B>, std::vector<Syntax::Arg<Ix, B>>> findInstanceArg(const B& op,
                                                                                const std::vector<Syntax::Arg<Ix, B>>& args) {
  for (std::size_t k = 0; k < args.size(); ++k) {
    const Syntax::Visibility v = args[k].visibility;
    if (v.isInstance() && v.inserted())
      return {args[k].expr, std::vector<Syntax::Arg<Ix, B>>(args.begin() + static_cast<std::ptrdiff_t>(k) + 1, args.end())};
  }
  Error::compilerDeveloperError(Doc("Malformed type class operation:") + " " +
                                Doc(Expr::BuiltinInterface::showBuiltinOf<B>(op)));
}

template <class B>
Syntax::Expr<Ix, B> resolveInExpr(const Syntax::Expr<Ix, B>& e) {
  using E = Syntax::Expr<Ix, B>;
  return Compile::Prelude::traverseBuiltinsM<B>(
      [](const Syntax::Provenance& p1, const Syntax::Provenance& p2, const B& b, std::vector<Syntax::Arg<Ix, B>> args) -> E {
        if (!Expr::BuiltinInterface::BuiltinInterface<B>::isTypeClassOp(b))
          return Syntax::normAppList(p1, E::Builtin(p2, b), std::move(args));
        auto [instance, rest] = findInstanceArg<B>(b, args);
        return Compile::Prelude::substArgs<B>(p1, std::move(instance), rest);
      },
      e);
}

// The rewrite of removeImplicitArguments as a policy over the rebuilding
// walk: arguments are filtered where the application is rebuilt, and a
// lambda over a type is replaced by its rebuilt body with the hole in place
// of its variable.
template <class B>
struct ImplicitRemoval {
  using E = Syntax::Expr<Ix, B>;
  struct Ctx {};

  Ctx under(const Ctx& ctx, const Syntax::Binder<Ix, B>&) const { return ctx; }
  E builtin(const E& e, const Ctx&) const { return e; }
  E boundVar(const E& e, const Ctx&) const { return e; }
  E app(const E& e, E fun, std::vector<Syntax::Arg<Ix, B>> args, const Ctx&) const {
    std::vector<Syntax::Arg<Ix, B>> kept;
    kept.reserve(args.size());
    for (auto& a : args)
      if (a.visibility.isExplicit()) kept.push_back(std::move(a));
    if (kept.empty()) return fun;
    return Expr::DeBruijn::mkAppMerged(e.provenance(), fun, std::move(kept));
  }
  E lam(const E& e, Syntax::Binder<Ix, B> binder, E body, const Ctx&) const {
    const auto& original = e.asLam()->binder;
    if (!original.visibility.isExplicit() && original.type.kind() == Syntax::ExprKind::Universe)
      return Expr::DeBruijn::substDBInto(E::Hole(e.provenance(), removedTypeHoleName), body);
    return E::Lam(e.provenance(), std::move(binder), std::move(body));
  }
};

} // namespace detail

template <class B>
Syntax::Prog<Ix, B> ResolveFamily<B>::resolveInstanceArgumentsImpl(Torvane::Prelude::Logger& logger, const Syntax::Prog<Ix, B>& prog) {
  return Torvane::Prelude::logCompilerPass(
      logger, detail::LoggingLevel::MaxDetail, detail::Doc("resolution of instance arguments"), [&] {
        return Syntax::traverseDecls(
            [](const Syntax::Decl<Ix, B>& d) {
              return Syntax::traverseDecl([](const Syntax::Expr<Ix, B>& e) { return detail::resolveInExpr<B>(e); }, d);
            },
            prog);
      });
}

template <class B>
Syntax::Expr<Ix, B> ResolveFamily<B>::removeImplicitArgumentsImpl(const Syntax::Expr<Ix, B>& e) {
  detail::ImplicitRemoval<B> policy;
  return Compile::Prelude::ExprWalk::rebuildExpr<Ix, B>(e, typename detail::ImplicitRemoval<B>::Ctx{}, policy);
}

template <class B>
Syntax::Prog<Ix, B> ResolveFamily<B>::removeImplicitArgumentsImpl(const Syntax::Prog<Ix, B>& prog) {
  return Syntax::traverseDecls(
      [](const Syntax::Decl<Ix, B>& d) {
        return Syntax::traverseDecl([](const Syntax::Expr<Ix, B>& e) { return removeImplicitArguments<B>(e); }, d);
      },
      prog);
}

template <class B>
Syntax::Prog<Ix, B> RecheckFamily<B>::typeCheckWithSubsystemImpl(Torvane::Prelude::Logger& logger,
                                           const Monad::Class::InstanceCandidates<B>& instances,
                                           const FailureHandler<B>& onFailure,
                                           Syntax::Prog<Ix, Syntax::Builtin> prog) {
  using Std = Syntax::Builtin;
  using StdProg = Syntax::Prog<Ix, Std>;
  // The input and the steps' programs are gone before the check starts:
  // only the last is held while the checker's state grows.
  StdProg explicitOnly = [&, input = std::move(prog)] {
    const StdProg resolved = resolveInstanceArguments<Std>(logger, input);
    const StdProg relevant = Irrelevance::removeIrrelevantCodeFromProg<Std>(logger, resolved);
    const StdProg monomorphic{Monomorphisation::monomorphise<Std>(
        logger, [](const Syntax::Decl<Ix, Std>& d) { return Syntax::isPropertyDecl(d); }, recheckSeparator,
        relevant.decls)};
    const StdProg literal = Monomorphisation::removeLiteralCoercions<Std>(recheckSeparator, monomorphic);
    return Torvane::Prelude::logCompilerPass(
        logger, detail::LoggingLevel::MaxDetail, detail::Doc("removal of implicit arguments"), [&] {
          StdProg result = removeImplicitArguments<Std>(literal);
          Torvane::Prelude::logCompilerPassOutput(logger, [&] { return Print::prettyFriendly(result); });
          return result;
        });
  }();
  return logger.catching<Error::CompileErrorException>(
      [&] { return typeCheckProg<B>(logger, instances, Monad::Class::TypingDeclCtx<B>{}, std::move(explicitOnly)); },
      [&](const Error::CompileErrorException& e) { return onFailure(e.error()); });
}

} // namespace Torvane::Compile::Type::Subsystem

// The preparation steps over one builtin set.
#define TORVANE_INSTANTIATE_TYPE_SUBSYSTEM_RESOLVE(B)                   \
  template struct Torvane::Compile::Type::Subsystem::ResolveFamily<B>;
