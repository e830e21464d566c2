/*
 * Connects the generic type checker to the polarity rules. Standard builtins are translated into
 * polarity expressions, where a type is replaced by the polarity of its values. Declared types
 * then pass through the annotation restrictions, functions gain input/output constraints, and
 * instance goals are handed to the polarity solver. New metas and constraints are registered
 * through the `TypeChecker` passed to each hook; the hooks keep no state of their own.
 */
#include "Torvane/Backend/Queries/Error/Polarity.hpp"

#include <string>
#include <utility>

#include "Torvane/Backend/Queries/Error/Polarity/AnnotationRestrictions.hpp"
#include "Torvane/Backend/Queries/Error/Polarity/PolaritySolver.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Compile/Type/Monad.hpp"
#include "Torvane/Compile/Type/Subsystem/InputOutputInsertion.hpp"

namespace Torvane::Compile::Type::Monad::Class {

namespace {

using B = Backend::Queries::Error::Polarity::Core::PolarityBuiltin;
namespace Pol = Backend::Queries::Error::Polarity;
using Torvane::Prelude::Doc;

// Reports the leftover builtin with its printed arguments. Being `[[noreturn]]`, it lets the cases
// that call it end without a `return` or `break`, and none of them falls into the next.
[[noreturn]] void notMonomorphised(const std::string& name, const std::vector<Syntax::Arg<Ix, B>>& args) {
  std::vector<Doc> docs;
  for (const auto& a : args) docs.push_back(Print::prettyVerbose(a));
  Error::compilerDeveloperError(Torvane::Prelude::hsep({Doc("Monomorphisation should have got rid of partially applied"), Doc(name),
                                      Doc("types but found"), Torvane::Prelude::list(docs)}));
}

} // namespace

// `occurrence` is the place given to a rebuilt application and `builtin` the place of its head.
// The arguments are already polarity expressions when they arrive.
Syntax::Expr<Ix, B> TypeSystem<B>::convertFromStandardBuiltins(TypeChecker<B>& tc, const Provenance& occurrence,
                                                               const Provenance& builtin, const Syntax::Builtin& b,
                                                               std::vector<Syntax::Arg<Ix, B>> args) {
  using E = Syntax::Expr<Ix, B>;
  switch (b.family()) {
  case Syntax::Builtin::Family::BuiltinConstructor:
    return Syntax::normAppList(occurrence, E::Builtin(builtin, B{*b.asConstructor()}), std::move(args));
  case Syntax::Builtin::Family::BuiltinFunction:
    return Syntax::normAppList(occurrence, E::Builtin(builtin, B{*b.asFunction()}), std::move(args));
  case Syntax::Builtin::Family::BuiltinType:
    switch (*b.asType()) {
    case Syntax::BuiltinType::Unit:
    case Syntax::BuiltinType::Index:
    case Syntax::BuiltinType::Nat:
    case Syntax::BuiltinType::Int: return Pol::Core::PolarityExpr::build(builtin, Pol::Core::mkUnquantified());
    case Syntax::BuiltinType::List:
    case Syntax::BuiltinType::Vector:
      // For `List Nat` the argument has already become `Unquantified`, and that is returned as the
      // polarity of the whole list.
      if (args.size() == 1) return args.front().expr;
      notMonomorphised(*b.asType() == Syntax::BuiltinType::List ? "List" : "Vector", args);
    default:
      // Each call makes a new meta, so two occurrences of `Bool` can end up with different
      // polarities. A builtin type not listed above lands here without an error.
      return freshMetaExpr(tc, builtin, E::Universe(builtin, Syntax::UniverseLevel{0}), TypingBoundCtx<B>{}).unnormalised;
    }
  case Syntax::Builtin::Family::TypeClass: notMonomorphised("TypeClass", args);
  case Syntax::Builtin::Family::TypeClassOp: notMonomorphised("TypeClassOp", args);
  case Syntax::Builtin::Family::NatInDomainConstraint: break;
  }
  // Reached through the `break` of the domain constraint case; since it does not return, the
  // function needs no final `return`.
  notMonomorphised("IndexConstraints", args);
}

GluedExpr<B> TypeSystem<B>::restrictNetworkType(TypeChecker<B>& tc, const DeclProvenance& decl, const GluedExpr<B>& type) {
  return Pol::AnnotationRestrictions::checkNetworkType(tc, decl, type);
}
GluedExpr<B> TypeSystem<B>::restrictDatasetType(TypeChecker<B>& tc, const DeclProvenance& decl, const GluedExpr<B>& type) {
  return Pol::AnnotationRestrictions::assertUnquantifiedPolarity(tc, decl, type);
}
// The sort is unnamed because every parameter sort gets the same restriction.
GluedExpr<B> TypeSystem<B>::restrictParameterType(TypeChecker<B>& tc, Syntax::ParameterSort, const DeclProvenance& decl,
                                                  const GluedExpr<B>& type) {
  return Pol::AnnotationRestrictions::assertUnquantifiedPolarity(tc, decl, type);
}

Syntax::Decl<Ix, B> TypeSystem<B>::addAuxiliaryInputOutputConstraints(TypeChecker<B>& tc, Syntax::Decl<Ix, B> decl) {
  // The lambda gives each function position its own relation, so the position can be named when a
  // constraint is explained.
  return Subsystem::InputOutputInsertion::addFunctionAuxiliaryInputOutputConstraints<B>(
      tc, [](const Syntax::FunctionPosition& pos) { return Pol::Core::relationBuiltin(Pol::Core::PolarityRelation::FunctionPolarity(pos)); },
      decl);
}

void TypeSystem<B>::solveInstance(TypeChecker<B>& tc, const InstanceCandidates<B>& table,
                                  const ContextualisedInstanceConstraint<B>& c) {
  Pol::PolaritySolver::solvePolarityConstraint(tc, table, c);
}

} // namespace Torvane::Compile::Type::Monad::Class
