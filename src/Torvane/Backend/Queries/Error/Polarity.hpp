#pragma once
// The polarity typing system plugged into the generic checker:
// `TypeSystem<PolarityBuiltin>`.
//
//   - standard builtins convert to polarity builtins: constructors and
//     functions keep their arguments; `Unit`, `Index`, `Nat` and `Int` are
//     `Unquantified`; `Bool` and `Rat` each become a fresh meta (of type
//     `Type`, in the empty context); a `List` or `Vector` of one argument is
//     its element's polarity; anything else (type classes, their operations, domain
//     constraints, containers of other arity) is a developer error, since
//     the re-check removed them;
//   - metas never depend on the bound context;
//   - the inputs and outputs of networks, datasets and parameters must be
//     `Unquantified`; any property polarity is accepted;
//   - functions get input/output constraints (`FunctionPolarity`);
//   - no defaults; every instance goal goes to the polarity solver.
//
// The checker, its solvers and the walks are instantiated for the set in
// Polarity/Instantiate.cpp.
#include <optional>
#include <vector>

#include "Torvane/Backend/Queries/Error/Polarity/Core.hpp"
#include "Torvane/Compile/Type/Monad/Class.hpp"

namespace Torvane::Compile::Type::Monad::Class {

template <>
struct TypeSystem<Backend::Queries::Error::Polarity::Core::PolarityBuiltin> {
  using B = Backend::Queries::Error::Polarity::Core::PolarityBuiltin;

  static Syntax::Expr<Ix, B> convertFromStandardBuiltins(TypeChecker<B>& tc, const Provenance& occurrence,
                                                         const Provenance& builtin, const Syntax::Builtin& b,
                                                         std::vector<Syntax::Arg<Ix, B>> args);
  static bool useDependentMetas() { return false; }
  static GluedExpr<B> restrictNetworkType(TypeChecker<B>& tc, const DeclProvenance& decl, const GluedExpr<B>& type);
  static GluedExpr<B> restrictDatasetType(TypeChecker<B>& tc, const DeclProvenance& decl, const GluedExpr<B>& type);
  static GluedExpr<B> restrictParameterType(TypeChecker<B>& tc, Syntax::ParameterSort sort, const DeclProvenance& decl,
                                            const GluedExpr<B>& type);
  static void restrictPropertyType(TypeChecker<B>&, const DeclProvenance&, const GluedExpr<B>&) {}
  static Syntax::Decl<Ix, B> addAuxiliaryInputOutputConstraints(TypeChecker<B>& tc, Syntax::Decl<Ix, B> decl);
  static bool generateDefaultConstraint(TypeChecker<B>&, const std::optional<Syntax::Decl<Ix, B>>&) { return false; }
  static void solveInstance(TypeChecker<B>& tc, const InstanceCandidates<B>& table,
                            const ContextualisedInstanceConstraint<B>& c);
};

static_assert(HasTypeSystem<Backend::Queries::Error::Polarity::Core::PolarityBuiltin>);

} // namespace Torvane::Compile::Type::Monad::Class
