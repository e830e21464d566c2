// The linearity typing system's restriction on the types of networks
// (datasets and parameters must be `Constant`, as the shared system says).
#include "Torvane/Backend/Queries/Error/Linearity.hpp"
#include "Torvane/Backend/Queries/Error/TypingSystem.tpp"

namespace Torvane::Backend::Queries::Error::TypingSystem {

namespace {
using B = Linearity::Core::LinearityBuiltin;
using E = Syntax::Expr<Ix, B>;
namespace Core = Linearity::Core;
} // namespace

// A network's declared type behind one more, leading, instance argument:
// `MaxLinearity (Linear <the network's output>) <input> <output>`, so every
// use of the network yields a linear output named after it, or worse when
// its input is worse.
template <>
GluedExpr<B> DiagnosticTypeSystem<B>::restrictNetworkType(TypeChecker<B>& tc, const DeclProvenance& decl,
                                                          const GluedExpr<B>& type) {
  auto [input, output] = networkInputOutput(type);
  Torvane::Prelude::logDebug(tc.logger(), Torvane::Prelude::LoggingLevel::MaxDetail, [] {
    return Torvane::Prelude::Doc("Appending `MaxLinearity` constraint to network type");
  });
  const Syntax::Provenance& p = decl.provenance;
  const auto arg = [&](E e) {
    return Syntax::Arg<Ix, B>{p, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, std::move(e)};
  };
  const E networkOutput = Core::LinearityExpr::build(
      p, Core::mkLinear(Core::LinearityProvenance{Core::NetworkOutputProvenance{p, decl.identifier.name}}));
  const E constraint = E::App(p, E::Builtin(p, Core::relationBuiltin(Core::LinearityRelation::MaxLinearity())),
                              {arg(networkOutput), arg(std::move(input)), arg(std::move(output))});
  const Syntax::Binder<Ix, B> binder{p, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyType(), false},
                                     Syntax::Visibility::Instance(true), Syntax::Relevance::Irrelevant, constraint};
  const E restricted = E::Pi(p, binder, type.unnormalised);
  return Compile::Type::Monad::Class::glueNBE(tc, Expr::Normalised::Env<B>{}, restricted);
}

} // namespace Torvane::Backend::Queries::Error::TypingSystem
