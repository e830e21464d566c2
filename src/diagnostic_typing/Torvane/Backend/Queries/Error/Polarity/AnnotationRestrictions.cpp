// The polarity typing system's restriction on the types of networks
// (datasets and parameters must be `Unquantified`, as the shared system
// says): none of them may contain a quantifier.
#include "Torvane/Backend/Queries/Error/Polarity.hpp"
#include "Torvane/Backend/Queries/Error/TypingSystem.tpp"

namespace Torvane::Backend::Queries::Error::TypingSystem {

namespace {
using B = Polarity::Core::PolarityBuiltin;

void requireUnquantified(TypeChecker<B>& tc, const Syntax::Provenance& p, Syntax::Expr<Ix, B> type) {
  requireType<B>(tc, p, Polarity::Core::PolarityExpr::build(p, Polarity::Core::mkUnquantified()), std::move(type));
}
} // namespace

// The type unchanged, with the auxiliary constraints that the network's
// input and output are `Unquantified` (input first).
template <>
GluedExpr<B> DiagnosticTypeSystem<B>::restrictNetworkType(TypeChecker<B>& tc, const DeclProvenance& decl,
                                                          const GluedExpr<B>& type) {
  auto [input, output] = networkInputOutput(type);
  requireUnquantified(tc, decl.provenance, std::move(input));
  requireUnquantified(tc, decl.provenance, std::move(output));
  return type;
}

} // namespace Torvane::Backend::Queries::Error::TypingSystem
