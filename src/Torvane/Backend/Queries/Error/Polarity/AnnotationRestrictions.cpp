/*
 * Requires networks, datasets and parameters to be free of quantifiers, by registering unification
 * constraints against `Unquantified`. Types come back unchanged, so the effect of these functions
 * lies in the constraints added to the checker.
 */
#include "Torvane/Backend/Queries/Error/Polarity/AnnotationRestrictions.hpp"

#include "Torvane/Backend/Queries/Error/Polarity.hpp"
#include "Torvane/Compile/Normalise/Quote.hpp"

namespace Torvane::Backend::Queries::Error::Polarity::AnnotationRestrictions {

namespace {
using B = PolarityBuiltin;
using E = Syntax::Expr<Expr::DeBruijn::Ix, B>;
namespace Class = Compile::Type::Monad::Class;

// Constraints are made in the empty context, so `type` must be closed. `Unquantified` is the first
// side and the declared type the second.
void assertUnquantified(TypeChecker<B>& tc, const Syntax::Provenance& p, const E& type) {
  Class::createFreshUnificationConstraint<B>(tc, p, Class::TypingBoundCtx<B>{}, Compile::Type::Core::CheckingAuxiliary{},
                                             Core::PolarityExpr::build(p, Core::mkUnquantified()), type);
}
} // namespace

GluedExpr<B> checkNetworkType(TypeChecker<B>& tc, const DeclProvenance& decl, const GluedExpr<B>& type) {
  const auto* pi = type.normalised.asPi();
  if (!pi)
    Compile::Error::compilerDeveloperError(
        Torvane::Prelude::Doc("Invalid network type should have been caught by the main type system"));
  const Syntax::Provenance none{};
  const E input = Compile::Normalise::Quote::quote<B>(none, Expr::DeBruijn::Lv(0), pi->binder.type);
  // Quoted at level 0 like the input, so the output must not refer to the network's argument.
  const E output = Compile::Normalise::Quote::quote<B>(none, Expr::DeBruijn::Lv(0), pi->body);
  assertUnquantified(tc, decl.provenance, input);
  assertUnquantified(tc, decl.provenance, output);
  return type;
}

GluedExpr<B> assertUnquantifiedPolarity(TypeChecker<B>& tc, const DeclProvenance& decl, const GluedExpr<B>& type) {
  // The whole type is constrained at once, with no split into input and output.
  assertUnquantified(tc, decl.provenance, type.unnormalised);
  return type;
}

} // namespace Torvane::Backend::Queries::Error::Polarity::AnnotationRestrictions
