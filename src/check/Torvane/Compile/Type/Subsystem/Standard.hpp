#pragma once
// The standard typing system plugged into the generic checker: the
// conversion of a parsed program's builtins into the standard typing
// builtins, and `TypeSystem<StandardTypingBuiltin>`:
//
//   - metas depend on their bound context;
//   - network, dataset, parameter and property types are restricted
//     (AnnotationRestrictions.hpp);
//   - no auxiliary constraints;
//   - when solving is stuck, the standard defaults (InstanceDefaults.hpp)
//     fix one meta;
//   - an instance goal headed by `NatInDomainConstraint` goes to the index
//     solver, any other builtin goal to the instance solver with the
//     instance table (InstanceBuiltins.hpp); a goal of another shape is a
//     broken invariant (developer error).
//
// The generic checker, its solvers and the expression walks are
// instantiated for the standard typing builtins in Standard.cpp.
#include <optional>
#include <utility>
#include <vector>

#include "Torvane/Compile/Type/Monad/Class.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard/Core.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard/Type.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Type::Subsystem::Standard {

using Core::StandardBuiltin;
using Core::StandardTypingBuiltin;

// `convertToTypingBuiltins`: a builtin occurrence without arguments becomes
// the bare builtin node (with the builtin's provenance); one with arguments
// the application (with the application's provenance) of that node to them,
// in order. Never fails.
template <class Var>
Syntax::Expr<Var, StandardTypingBuiltin> convertToTypingBuiltins(const Syntax::Provenance& occurrence,
                                                                 const Syntax::Provenance& builtin, const Syntax::Builtin& b,
                                                                 std::vector<Syntax::Arg<Var, StandardTypingBuiltin>> args) {
  return Syntax::normAppList(occurrence, Syntax::Expr<Var, StandardTypingBuiltin>::Builtin(builtin, StandardBuiltin(b)),
                             std::move(args));
}

// The reverse: every standard typing builtin back to the plain builtin,
// provenances and arguments kept.
template <class Var>
Syntax::Expr<Var, Syntax::Builtin> convertFromTypingBuiltins(const Syntax::Provenance& occurrence,
                                                             const Syntax::Provenance& builtin, const StandardTypingBuiltin& b,
                                                             std::vector<Syntax::Arg<Var, Syntax::Builtin>> args) {
  return Syntax::normAppList(occurrence, Syntax::Expr<Var, Syntax::Builtin>::Builtin(builtin, b.builtin), std::move(args));
}

// Whole expressions and declarations converted both ways.
Syntax::Expr<Expr::DeBruijn::Ix, StandardTypingBuiltin> toTypingBuiltins(const Syntax::Expr<Expr::DeBruijn::Ix, Syntax::Builtin>& e);
Syntax::Expr<Expr::DeBruijn::Ix, Syntax::Builtin> fromTypingBuiltins(const Syntax::Expr<Expr::DeBruijn::Ix, StandardTypingBuiltin>& e);
Syntax::Decl<Expr::DeBruijn::Ix, StandardTypingBuiltin> toTypingBuiltins(const Syntax::Decl<Expr::DeBruijn::Ix, Syntax::Builtin>& d);
Syntax::Decl<Expr::DeBruijn::Ix, Syntax::Builtin> fromTypingBuiltins(const Syntax::Decl<Expr::DeBruijn::Ix, StandardTypingBuiltin>& d);

} // namespace Torvane::Compile::Type::Subsystem::Standard

namespace Torvane::Compile::Type::Monad::Class {

template <>
struct TypeSystem<Subsystem::Standard::StandardTypingBuiltin> {
  using B = Subsystem::Standard::StandardTypingBuiltin;

  static Syntax::Expr<Ix, B> convertFromStandardBuiltins(TypeChecker<B>&, const Provenance& occurrence,
                                                         const Provenance& builtin, const Syntax::Builtin& b,
                                                         std::vector<Syntax::Arg<Ix, B>> args) {
    return Subsystem::Standard::convertToTypingBuiltins<Ix>(occurrence, builtin, b, std::move(args));
  }
  static bool useDependentMetas() { return true; }
  static GluedExpr<B> restrictNetworkType(TypeChecker<B>&, const DeclProvenance& decl, const GluedExpr<B>& type);
  static GluedExpr<B> restrictDatasetType(TypeChecker<B>&, const DeclProvenance& decl, const GluedExpr<B>& type);
  static GluedExpr<B> restrictParameterType(TypeChecker<B>&, Syntax::ParameterSort sort, const DeclProvenance& decl,
                                            const GluedExpr<B>& type);
  static void restrictPropertyType(TypeChecker<B>&, const DeclProvenance& decl, const GluedExpr<B>& type);
  static Syntax::Decl<Ix, B> addAuxiliaryInputOutputConstraints(TypeChecker<B>&, Syntax::Decl<Ix, B> decl) { return decl; }
  static bool generateDefaultConstraint(TypeChecker<B>& tc, const std::optional<Syntax::Decl<Ix, B>>& decl);
  static void solveInstance(TypeChecker<B>& tc, const InstanceCandidates<B>& table,
                            const ContextualisedInstanceConstraint<B>& c);
};

static_assert(HasTypeSystem<Subsystem::Standard::StandardTypingBuiltin>);

} // namespace Torvane::Compile::Type::Monad::Class
