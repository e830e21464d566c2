/*
 * Specialises the shared diagnostic typing system for linearities, so that the checker works on
 * linearities where it would otherwise work on types. Function boundaries become relation goals,
 * and these, like all other instance goals, are handed to the linearity solver.
 */
#include "Torvane/Backend/Queries/Error/Linearity.hpp"

#include <string>

#include "Torvane/Backend/Queries/Error/Linearity/LinearitySolver.hpp"
#include "Torvane/Backend/Queries/Error/TypingSystem.tpp"

namespace Torvane::Backend::Queries::Error::TypingSystem {

namespace {
using B = Linearity::Core::LinearityBuiltin;
namespace Lin = Linearity;
using Torvane::Prelude::Doc;
} // namespace

template <>
Syntax::Expr<Ix, B> DiagnosticTypeSystem<B>::constantType(const Syntax::Provenance& p) {
  return Lin::Core::LinearityExpr::build(p, Lin::Core::mkConstant());
}

template <>
bool DiagnosticTypeSystem<B>::convertsToConstant(Syntax::BuiltinType t) {
  return t == Syntax::BuiltinType::Unit;
}

template <>
Doc DiagnosticTypeSystem<B>::notMonomorphisedMessage(const std::string& name, Doc found) {
  return Torvane::Prelude::hsep(
      {Doc("Monomorphisation should have got rid of"), Doc("'" + name + "'"), Doc("s but found"), std::move(found)});
}

template <>
B DiagnosticTypeSystem<B>::functionRelation(const Syntax::FunctionPosition& pos) {
  // The position travels inside the relation, so the solver can record it in the provenance of a
  // `Linear` value that crosses the boundary.
  return Lin::Core::relationBuiltin(Lin::Core::LinearityRelation::FunctionLinearity(pos));
}

template <>
void DiagnosticTypeSystem<B>::solveInstance(TypeChecker<B>& tc, const Candidates& table, const Constraint& c) {
  Lin::LinearitySolver::solveLinearityConstraint(tc, table, c);
}

// Has to follow the specialisations above, because a member must be specialised before it is first
// instantiated.
template struct DiagnosticTypeSystem<B>;

} // namespace Torvane::Backend::Queries::Error::TypingSystem
