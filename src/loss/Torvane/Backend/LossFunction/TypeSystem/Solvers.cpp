// The loss typing system's hooks into the constraint solvers: the default
// instances and the instance and index solvers, compiled for the loss
// builtins here (apart from the rest of the plug-in, TypeSystem.cpp, since
// the solvers are large templates; the instance solver's trials of
// candidates are in InstanceTrials.cpp).
#include "Torvane/Backend/LossFunction/TypeSystem.hpp"

#include "Torvane/Backend/LossFunction/TypeSystem/InstanceDefaults.hpp"
#include "Torvane/Compile/Type/Constraint/IndexSolver.hpp"
#include "Torvane/Compile/Type/Constraint/InstanceDefaultSolver.hpp"
#include "Torvane/Compile/Type/Constraint/InstanceSolver.hpp"

namespace Torvane::Compile::Type::Constraint::InstanceSolver {

// The trials of candidates are compiled in InstanceTrials.cpp.
using Trialled = Backend::LossFunction::TypeSystem::Core::LossBuiltin;
using Checker = Monad::Class::TypeChecker<Trialled>;
using CheckerState = Monad::Class::TypeCheckerState<Trialled>;

extern template std::optional<CheckerState> Resolver<Checker, Trialled>::tryCandidate<CheckerState>(
    const CandidateInContext<Trialled>& c, Resolver<Checker, Trialled>::Changes& changes);

} // namespace Torvane::Compile::Type::Constraint::InstanceSolver

namespace Torvane::Compile::Type::Monad::Class {

using B = Backend::LossFunction::TypeSystem::Core::LossBuiltin;

bool TypeSystem<B>::generateDefaultConstraint(TypeChecker<B>& tc, const std::optional<Syntax::Decl<Ix, B>>& decl) {
  return Constraint::InstanceDefaultSolver::addNewConstraintUsingDefaults<
      Backend::LossFunction::TypeSystem::InstanceDefaults::LossInstanceDefaults>(tc, decl);
}

void TypeSystem<B>::solveInstance(TypeChecker<B>& tc, const InstanceCandidates<B>& table,
                                  const ContextualisedInstanceConstraint<B>& c) {
  if (const auto* goal = c.objectIn.instanceGoal.asBuiltin(); goal && goal->builtin.isNatInDomainConstraint()) {
    Constraint::IndexSolver::solveIndexConstraint(tc, c);
    return;
  }
  Constraint::InstanceSolver::resolveInstance(tc, table, c);
}

} // namespace Torvane::Compile::Type::Monad::Class
