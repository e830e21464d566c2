#pragma once
// Eta-expansion of checked programs: afterwards the body of every function
// declaration of n arguments starts with n lambdas.
//
// A function whose body has fewer leading lambdas than its (normalised)
// type has function-type binders gets the missing lambdas, one per
// remaining binder and of that binder's visibility and relevance (named
// after the binder, or "_x<depth>" when it has none), and its body is
// applied to the new variables; a body that is already an application is
// extended in place, keeping one flat application. Lambdas already present
// are kept as they are. Types are normalised with the earlier, already
// expanded, declarations in scope, so a type written as the name of a type
// synonym expands like the function type it stands for. Abstract
// declarations and the types of all declarations are unchanged.
//
// A body with more leading lambdas than its type has binders raises the
// developer error "More lambdas found than pis during eta-expansion of
// '<name>':" with the type, the body and the point of failure. Failures of
// normalisation pass through. Nothing is logged.
//
// Generic over the builtin set; defined in EtaConversion.tpp and
// instantiated for the standard builtins in EtaConversion.cpp.
#include <vector>

#include "Torvane/Compile/Prelude/MonadContext.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::EtaConversion {

using Expr::DeBruijn::Ix;
using Expr::DeBruijn::Lv;
using Torvane::Prelude::Logger;

template <class B>
struct EtaConversionFamily;

// `etaExpandProg`: the program with every declaration expanded, starting
// from empty declaration and bound contexts.
template <class B>
Syntax::Prog<Ix, B> etaExpandProg(Logger& logger, const Syntax::Prog<Ix, B>& prog) {
  return EtaConversionFamily<B>::etaExpandProgImpl(logger, prog);
}

// `etaExpandDecls`: the declarations expanded one after another, each with
// the given declarations and the earlier expanded ones in scope (added as
// the context carrier adds them: type and body normalised). Iterative: the
// number of declarations does not deepen the C++ stack.
template <class B>
std::vector<Syntax::Decl<Ix, B>> etaExpandDecls(Logger& logger,
                                                const Prelude::MonadContext::ContextEvaluator<B>& evaluator,
                                                Prelude::Contexts::GluedDeclCtx<B> scope,
                                                const std::vector<Syntax::Decl<Ix, B>>& decls) {
  return EtaConversionFamily<B>::etaExpandDeclsImpl(logger, evaluator, std::move(scope), decls);
}

// The body of a function of type `type` (a value in the bound context of
// `ctx`) with its missing lambdas inserted. `decl` names the declaration
// in the developer error.
template <class B>
Syntax::Expr<Ix, B> expandBody(Prelude::MonadContext::ContextT<B>& ctx, const Syntax::Decl<Ix, B>& decl,
                               const Expr::Normalised::Value<B>& type, const Syntax::Expr<Ix, B>& body) {
  return EtaConversionFamily<B>::expandBodyImpl(ctx, decl, type, body);
}

// The family's functions, instantiated together for a builtin set with
// `template struct EtaConversionFamily<B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class B>
struct EtaConversionFamily {
  TORVANE_FAMILY_OF_LAYER(FrontEnd, B);
  static Syntax::Prog<Ix, B> etaExpandProgImpl(Logger& logger, const Syntax::Prog<Ix, B>& prog);
  static std::vector<Syntax::Decl<Ix, B>> etaExpandDeclsImpl(
      Logger& logger, const Prelude::MonadContext::ContextEvaluator<B>& evaluator,
      Prelude::Contexts::GluedDeclCtx<B> scope, const std::vector<Syntax::Decl<Ix, B>>& decls);
  static Syntax::Expr<Ix, B> expandBodyImpl(Prelude::MonadContext::ContextT<B>& ctx, const Syntax::Decl<Ix, B>& decl,
                                            const Expr::Normalised::Value<B>& type, const Syntax::Expr<Ix, B>& body);
};

} // namespace Torvane::Compile::EtaConversion
