#pragma once
// Definitions of the members `DiagnosticTypeSystem<B>` shares between the
// diagnostic typing systems, and of the restriction helpers. Included by a
// system's own files only; the system instantiates the members with
// `template struct DiagnosticTypeSystem<B>;` after its own specialisations.
#include "Torvane/Backend/Queries/Error/TypingSystem.hpp"

#include "Torvane/Compile/Normalise/Quote.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Compile/Type/Monad.hpp"
#include "Torvane/Compile/Type/Subsystem/InputOutputInsertion.hpp"

namespace Torvane::Backend::Queries::Error::TypingSystem {

namespace Detail {

template <class B>
[[noreturn]] void notMonomorphised(const std::string& name, const std::vector<Syntax::Arg<Ix, B>>& args) {
  std::vector<Torvane::Prelude::Doc> docs;
  for (const auto& a : args) docs.push_back(Compile::Print::prettyVerbose(a));
  Compile::Error::compilerDeveloperError(
      DiagnosticTypeSystem<B>::notMonomorphisedMessage(name, Torvane::Prelude::list(docs)));
}

} // namespace Detail

template <class B>
Syntax::Expr<Ix, B> DiagnosticTypeSystem<B>::convertFromStandardBuiltins(TypeChecker<B>& tc,
                                                                         const Syntax::Provenance& occurrence,
                                                                         const Syntax::Provenance& builtin,
                                                                         const Syntax::Builtin& b,
                                                                         std::vector<Syntax::Arg<Ix, B>> args) {
  switch (b.family()) {
  case Syntax::Builtin::Family::BuiltinConstructor:
    return Syntax::normAppList(occurrence, E::Builtin(builtin, B{*b.asConstructor()}), std::move(args));
  case Syntax::Builtin::Family::BuiltinFunction:
    return Syntax::normAppList(occurrence, E::Builtin(builtin, B{*b.asFunction()}), std::move(args));
  case Syntax::Builtin::Family::BuiltinType: {
    const Syntax::BuiltinType t = *b.asType();
    if (t == Syntax::BuiltinType::List || t == Syntax::BuiltinType::Vector) {
      if (args.size() == 1) return args.front().expr;
      Detail::notMonomorphised<B>(t == Syntax::BuiltinType::List ? "List" : "Vector", args);
    }
    if (convertsToConstant(t)) return constantType(builtin);
    return Compile::Type::Monad::freshMetaExpr(tc, builtin, E::Universe(builtin, Syntax::UniverseLevel{0}),
                                               Compile::Type::Monad::Class::TypingBoundCtx<B>{})
        .unnormalised;
  }
  case Syntax::Builtin::Family::TypeClass: Detail::notMonomorphised<B>("TypeClass", args);
  case Syntax::Builtin::Family::TypeClassOp: Detail::notMonomorphised<B>("TypeClassOp", args);
  case Syntax::Builtin::Family::NatInDomainConstraint: break;
  }
  Detail::notMonomorphised<B>("IndexConstraints", args);
}

template <class B>
GluedExpr<B> DiagnosticTypeSystem<B>::restrictDatasetType(TypeChecker<B>& tc, const DeclProvenance& decl,
                                                          const GluedExpr<B>& type) {
  requireType<B>(tc, decl.provenance, constantType(decl.provenance), type.unnormalised);
  return type;
}

template <class B>
GluedExpr<B> DiagnosticTypeSystem<B>::restrictParameterType(TypeChecker<B>& tc, Syntax::ParameterSort,
                                                            const DeclProvenance& decl, const GluedExpr<B>& type) {
  return restrictDatasetType(tc, decl, type);
}

// A postulated value varies with no quantified variable, like a parameter;
// a postulated function is left as it is.
template <class B>
GluedExpr<B> DiagnosticTypeSystem<B>::restrictPostulateType(TypeChecker<B>& tc, const DeclProvenance& decl,
                                                            const GluedExpr<B>& type) {
  if (type.normalised.asPi()) return type;
  return restrictDatasetType(tc, decl, type);
}

template <class B>
Syntax::Decl<Ix, B> DiagnosticTypeSystem<B>::addAuxiliaryInputOutputConstraints(TypeChecker<B>& tc,
                                                                                Syntax::Decl<Ix, B> decl) {
  return Compile::Type::Subsystem::InputOutputInsertion::addFunctionAuxiliaryInputOutputConstraints<B>(
      tc, [](const Syntax::FunctionPosition& pos) { return functionRelation(pos); }, decl);
}

template <class B>
std::pair<Syntax::Expr<Ix, B>, Syntax::Expr<Ix, B>> networkInputOutput(const GluedExpr<B>& type) {
  const auto* pi = type.normalised.asPi();
  if (!pi)
    Compile::Error::compilerDeveloperError(
        Torvane::Prelude::Doc("Invalid network type should have been caught by the main type system"));
  const Syntax::Provenance none{};
  return {Compile::Normalise::Quote::quote<B>(none, Expr::DeBruijn::Lv(0), pi->binder.type),
          Compile::Normalise::Quote::quote<B>(none, Expr::DeBruijn::Lv(0), pi->body)};
}

template <class B>
void requireType(TypeChecker<B>& tc, const Syntax::Provenance& p, Syntax::Expr<Ix, B> expected,
                 Syntax::Expr<Ix, B> type) {
  namespace Class = Compile::Type::Monad::Class;
  Class::createFreshUnificationConstraint<B>(tc, p, Class::TypingBoundCtx<B>{},
                                             Compile::Type::Core::CheckingAuxiliary{}, std::move(expected),
                                             std::move(type));
}

} // namespace Torvane::Backend::Queries::Error::TypingSystem
