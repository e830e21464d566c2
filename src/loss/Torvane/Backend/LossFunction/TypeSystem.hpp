#pragma once
// The loss typing system plugged into the generic checker (module
// Torvane.Backend.LossFunction.TypeSystem):
//
//   - every standard `Bool` becomes a fresh meta with an irrelevant
//     `IsBoolType` constraint; boolean literals, connectives, quantifiers
//     and comparisons of rationals become the loss operations; standard
//     type classes and their operations are a developer error (the
//     re-check's preparation has resolved them);
//   - metas do not depend on the bound variables in scope;
//   - a parameter whose type is still a meta (a `Bool` parameter) is fixed
//     to the standard `Bool`;
//   - a property's innermost element type gets one `ValidPropertyBaseType`
//     constraint, which only the logic's truth type satisfies;
//   - instance goals go to the index solver (`NatInDomainConstraint`) or
//     to instance resolution against the logic's table;
//   - when stuck, the loss defaults (InstanceDefaults.hpp).
//
// The checker and the walks are instantiated for `LossBuiltin` in
// Instances.cpp.
#include <optional>
#include <vector>

#include "Torvane/Backend/LossFunction/TypeSystem/Core.hpp"
#include "Torvane/Compile/Type/Monad/Class.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Backend::LossFunction::TypeSystem {

using Core::LossBuiltin;
using Expr::DeBruijn::Ix;

Syntax::Expr<Ix, LossBuiltin> convertToLossTypes(::Torvane::Compile::Type::Monad::Class::TypeChecker<LossBuiltin>& tc,
                                                 const Syntax::Provenance& occurrence, const Syntax::Provenance& builtin,
                                                 const Syntax::Builtin& b, std::vector<Syntax::Arg<Ix, LossBuiltin>> args);

} // namespace Torvane::Backend::LossFunction::TypeSystem

namespace Torvane::Compile::Type::Monad::Class {

template <>
struct TypeSystem<Backend::LossFunction::TypeSystem::Core::LossBuiltin> {
  using B = Backend::LossFunction::TypeSystem::Core::LossBuiltin;

  static Syntax::Expr<Ix, B> convertFromStandardBuiltins(TypeChecker<B>& tc, const Provenance& occurrence,
                                                         const Provenance& builtin, const Syntax::Builtin& b,
                                                         std::vector<Syntax::Arg<Ix, B>> args) {
    return Backend::LossFunction::TypeSystem::convertToLossTypes(tc, occurrence, builtin, b, std::move(args));
  }
  static bool useDependentMetas() { return false; }
  static GluedExpr<B> restrictNetworkType(TypeChecker<B>&, const DeclProvenance&, const GluedExpr<B>& type) { return type; }
  static GluedExpr<B> restrictDatasetType(TypeChecker<B>&, const DeclProvenance&, const GluedExpr<B>& type) { return type; }
  static GluedExpr<B> restrictParameterType(TypeChecker<B>& tc, Syntax::ParameterSort sort, const DeclProvenance& decl,
                                            const GluedExpr<B>& type);
  static void restrictPropertyType(TypeChecker<B>& tc, const DeclProvenance& decl, const GluedExpr<B>& type);
  static Syntax::Decl<Ix, B> addAuxiliaryInputOutputConstraints(TypeChecker<B>&, Syntax::Decl<Ix, B> decl) { return decl; }
  static bool generateDefaultConstraint(TypeChecker<B>& tc, const std::optional<Syntax::Decl<Ix, B>>& decl);
  static void solveInstance(TypeChecker<B>& tc, const InstanceCandidates<B>& table,
                            const ContextualisedInstanceConstraint<B>& c);
};

static_assert(HasTypeSystem<Backend::LossFunction::TypeSystem::Core::LossBuiltin>);

} // namespace Torvane::Compile::Type::Monad::Class
