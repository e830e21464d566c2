/*
 * Expresses the linearity rules for declared types as constraints for the checker. A network's
 * type is rebuilt with a constraint as an extra leading argument, while the other path leaves the
 * type alone and registers a unification constraint beside it. Both treat the type as closed:
 * contexts and environments are empty and quoting starts at level 0.
 */
#include "Torvane/Backend/Queries/Error/Linearity/AnnotationRestrictions.hpp"

#include <vector>

#include "Torvane/Backend/Queries/Error/Linearity.hpp"
#include "Torvane/Compile/Normalise/Quote.hpp"

namespace Torvane::Backend::Queries::Error::Linearity::AnnotationRestrictions {

namespace {
using B = LinearityBuiltin;
using E = Syntax::Expr<Expr::DeBruijn::Ix, B>;
namespace Class = Compile::Type::Monad::Class;
} // namespace

GluedExpr<B> checkNetworkType(TypeChecker<B>& tc, const DeclProvenance& decl, const GluedExpr<B>& type) {
  // The normalised half is inspected because it exposes the function type's binder and body as
  // values. `pi` points into `type`, so it must not outlive it.
  const auto* pi = type.normalised.asPi();
  if (!pi)
    Compile::Error::compilerDeveloperError(
        Torvane::Prelude::Doc("Invalid network type should have been caught by the main type system"));
  const Syntax::Provenance none{};
  const E input = Compile::Normalise::Quote::quote<B>(none, Expr::DeBruijn::Lv(0), pi->binder.type);
  // The body is quoted at the same level as the input, so the output type must not depend on the
  // network's argument.
  const E output = Compile::Normalise::Quote::quote<B>(none, Expr::DeBruijn::Lv(0), pi->body);
  Torvane::Prelude::logDebug(tc.logger(), Torvane::Prelude::LoggingLevel::MaxDetail,
                             [] { return Torvane::Prelude::Doc("Appending `MaxLinearity` constraint to network type"); });
  const Syntax::Provenance& p = decl.provenance;
  const auto arg = [&](E e) { return Syntax::Arg<Expr::DeBruijn::Ix, B>{p, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, std::move(e)}; };
  const E networkOutput = Core::LinearityExpr::build(
      p, Core::mkLinear(Core::LinearityProvenance{Core::NetworkOutputProvenance{p, decl.identifier.name}}));
  // For a network `f : Constant -> l` this builds `MaxLinearity (Linear f) Constant l`.
  const E constraint = E::App(p, E::Builtin(p, Core::relationBuiltin(Core::LinearityRelation::MaxLinearity())),
                              {arg(networkOutput), arg(input), arg(output)});
  const Syntax::Binder<Expr::DeBruijn::Ix, B> binder{
      p, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyType(), false}, Syntax::Visibility::Instance(true),
      Syntax::Relevance::Irrelevant, constraint};
  // The old type moves under the new binder with its indices unshifted, which relies on it being
  // closed.
  const E restricted = E::Pi(p, binder, type.unnormalised);
  // Gluing again makes the normalised half include the new argument too.
  return Class::glueNBE(tc, Expr::Normalised::Env<B>{}, restricted);
}

GluedExpr<B> assertConstantLinearity(TypeChecker<B>& tc, const DeclProvenance& decl, const GluedExpr<B>& type) {
  const Syntax::Provenance& p = decl.provenance;
  // The result is the input type, so a mismatch shows up through the constraint and not in the
  // return value.
  Class::createFreshUnificationConstraint<B>(tc, p, Class::TypingBoundCtx<B>{}, Compile::Type::Core::CheckingAuxiliary{},
                                             Core::LinearityExpr::build(p, Core::mkConstant()), type.unnormalised);
  return type;
}

} // namespace Torvane::Backend::Queries::Error::Linearity::AnnotationRestrictions
