#pragma once
// What the linearity and polarity typing systems share as `TypeSystem<B>`:
// `DiagnosticTypeSystem<B>`, which a diagnostic system's `TypeSystem<B>`
// derives from.
//
// Shared by both systems:
//   - standard builtins convert to the system's builtins: constructors and
//     functions keep their arguments; the standard types listed by
//     `convertsToConstant` become `constantType`, the other scalar types
//     each become a fresh meta (of type `Type`, in the empty context); a
//     `List` or `Vector` of one argument is its element's type; anything
//     else (type classes, their operations, domain constraints, containers
//     of other arity) is a developer error, since the re-check removed
//     them;
//   - metas never depend on the bound context;
//   - datasets, parameters and postulated values (a postulate whose type
//     is no function) must have `constantType`; any property type is
//     accepted;
//   - functions get input/output constraints on `functionRelation`;
//   - no defaults.
//
// Each system defines the members marked "per system" for its own builtin
// set (explicit specialisations, in its own files), then instantiates the
// shared members with `template struct DiagnosticTypeSystem<B>;` after
// them (TypingSystem.tpp holds their definitions).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Torvane/Compile/Type/Monad/Class.hpp"
#include "Torvane/Prelude/Doc.hpp"

namespace Torvane::Backend::Queries::Error::TypingSystem {

using Compile::Type::Monad::Class::DeclProvenance;
using Compile::Type::Monad::Class::TypeChecker;
using Expr::DeBruijn::Ix;
using Expr::Normalised::GluedExpr;

template <class B>
struct DiagnosticTypeSystem {
  using E = Syntax::Expr<Ix, B>;
  using Candidates = Compile::Type::Monad::Class::InstanceCandidates<B>;
  using Constraint = Compile::Type::Monad::Class::ContextualisedInstanceConstraint<B>;

  // ---- per system
  // The type of what does not vary with any quantified variable (`Constant`,
  // `Unquantified`), at provenance p.
  static E constantType(const Syntax::Provenance& p);
  // Whether a standard builtin type (other than `List` and `Vector`)
  // converts to `constantType` rather than to a fresh meta.
  static bool convertsToConstant(Syntax::BuiltinType t);
  // The developer error's text when a builtin that monomorphisation should
  // have removed is found; `found` lists its arguments.
  static Torvane::Prelude::Doc notMonomorphisedMessage(const std::string& name, Torvane::Prelude::Doc found);
  // The system's relation for a position of a function.
  static B functionRelation(const Syntax::FunctionPosition& pos);
  static GluedExpr<B> restrictNetworkType(TypeChecker<B>& tc, const DeclProvenance& decl, const GluedExpr<B>& type);
  static void solveInstance(TypeChecker<B>& tc, const Candidates& table, const Constraint& c);

  // ---- shared
  static E convertFromStandardBuiltins(TypeChecker<B>& tc, const Syntax::Provenance& occurrence,
                                       const Syntax::Provenance& builtin, const Syntax::Builtin& b,
                                       std::vector<Syntax::Arg<Ix, B>> args);
  static bool useDependentMetas() { return false; }
  static GluedExpr<B> restrictDatasetType(TypeChecker<B>& tc, const DeclProvenance& decl, const GluedExpr<B>& type);
  static GluedExpr<B> restrictParameterType(TypeChecker<B>& tc, Syntax::ParameterSort sort, const DeclProvenance& decl,
                                            const GluedExpr<B>& type);
  static GluedExpr<B> restrictPostulateType(TypeChecker<B>& tc, const DeclProvenance& decl, const GluedExpr<B>& type);
  static void restrictPropertyType(TypeChecker<B>&, const DeclProvenance&, const GluedExpr<B>&) {}
  static Syntax::Decl<Ix, B> addAuxiliaryInputOutputConstraints(TypeChecker<B>& tc, Syntax::Decl<Ix, B> decl);
  static bool generateDefaultConstraint(TypeChecker<B>&, const std::optional<Syntax::Decl<Ix, B>>&) { return false; }
};

// Helpers for the systems' own restrictions (defined in TypingSystem.tpp).

// The input and output types of a network's declared type (quoted at level
// 0). A type that is not a function type is a developer error (the standard
// typing system refuses such networks).
template <class B>
std::pair<Syntax::Expr<Ix, B>, Syntax::Expr<Ix, B>> networkInputOutput(const GluedExpr<B>& type);

// Adds the auxiliary constraint that `type` is `expected`, at provenance p.
template <class B>
void requireType(TypeChecker<B>& tc, const Syntax::Provenance& p, Syntax::Expr<Ix, B> expected,
                 Syntax::Expr<Ix, B> type);

} // namespace Torvane::Backend::Queries::Error::TypingSystem
