/*
 * Supplies the polarity-specific members of the shared diagnostic type system as explicit
 * specialisations, then instantiates the whole template for the polarity builtins. Types that
 * carry no quantifier information become Unquantified, function positions become FunctionPolarity
 * relations, and instance goals are passed straight to the polarity solver.
 */
#include "Torvane/Backend/Queries/Error/Polarity.hpp"

#include <string>

#include "Torvane/Backend/Queries/Error/Polarity/PolaritySolver.hpp"
#include "Torvane/Backend/Queries/Error/TypingSystem.tpp"

namespace Torvane::Backend::Queries::Error::TypingSystem {

namespace {
using B = Polarity::Core::PolarityBuiltin;
namespace Pol = Polarity;
using Torvane::Prelude::Doc;
} // namespace

template <>
Syntax::Expr<Ix, B> DiagnosticTypeSystem<B>::constantType(const Syntax::Provenance& p) {
  return Pol::Core::PolarityExpr::build(p, Pol::Core::mkUnquantified());
}

template <>
bool DiagnosticTypeSystem<B>::convertsToConstant(Syntax::BuiltinType t) {
  return t == Syntax::BuiltinType::Unit || t == Syntax::BuiltinType::Index || t == Syntax::BuiltinType::Nat ||
         t == Syntax::BuiltinType::Int;
}

template <>
Doc DiagnosticTypeSystem<B>::notMonomorphisedMessage(const std::string& name, Doc found) {
  return Torvane::Prelude::hsep({Doc("Monomorphisation should have got rid of partially applied"), Doc(name),
                                 Doc("types but found"), std::move(found)});
}

template <>
B DiagnosticTypeSystem<B>::functionRelation(const Syntax::FunctionPosition& pos) {
  return Pol::Core::relationBuiltin(Pol::Core::PolarityRelation::FunctionPolarity(pos));
}

template <>
void DiagnosticTypeSystem<B>::solveInstance(TypeChecker<B>& tc, const Candidates& table, const Constraint& c) {
  Pol::PolaritySolver::solvePolarityConstraint(tc, table, c);
}

// Has to follow the specialisations above: C++ rejects specialising a member after the
// instantiation that would have generated it from the template.
template struct DiagnosticTypeSystem<B>;

} // namespace Torvane::Backend::Queries::Error::TypingSystem
